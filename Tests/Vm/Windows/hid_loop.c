/* hid_loop: the shortest way to hold the controller's conversation on
 * Windows, the yardstick for the Windows program's device link in the same
 * guest (as hidapi_loop is for the Linux program's): SetupAPI finds the
 * controller, one thread writes each report with a blocking WriteFile and
 * reads its answer with a blocking ReadFile, nothing else.  A CMD_START
 * report (so that kvq_gadget begins a new conversation), then COUNT CMD_DATA
 * reports of segment 1.
 *
 *     hid_loop COUNT NAME [reader-thread]
 *
 * With "reader-thread", the handle is opened for overlapped I/O and a second
 * thread keeps a read pending and hands each answer to the writer through an
 * event, the way the program's device link is built (without anything else
 * of it).
 *
 * Prints "NAME: data exchange of a minimal HID loop ..." with the median time
 * per data exchange and of its write; exits non-zero when the controller is
 * missing or a call fails.
 */
#include <windows.h>
#include <setupapi.h>
#include <hidsdi.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "../loop_report.h"

#define VENDOR 0xBF19
#define PRODUCT 0x0004
#define REPORT 64

static HANDLE device;
static DWORD flags;              /* FILE_FLAG_OVERLAPPED with a reader thread */
static HANDLE answered;          /* auto-reset: one answer read */
static volatile LONG read_failed;

/* One write or read, waited for whether the handle is overlapped or not. */
static BOOL transfer(BOOL writing, unsigned char *buffer, DWORD length, DWORD *done)
{
	OVERLAPPED overlapped = { 0 };
	overlapped.hEvent = flags ? CreateEventW(NULL, TRUE, FALSE, NULL) : NULL;
	BOOL ok = writing ? WriteFile(device, buffer, length, done, flags ? &overlapped : NULL)
			  : ReadFile(device, buffer, length, done, flags ? &overlapped : NULL);
	if (flags) {
		ok = (ok || GetLastError() == ERROR_IO_PENDING) && GetOverlappedResult(device, &overlapped, done, TRUE);
		CloseHandle(overlapped.hEvent);
	}
	return ok;
}

static DWORD WINAPI read_answers(void *count)
{
	unsigned char answer[REPORT + 1];
	DWORD done;
	for (int i = 0; i <= *(int *)count; i++) {
		if (!transfer(FALSE, answer, sizeof answer, &done) || done == 0)
			InterlockedExchange(&read_failed, 1);
		SetEvent(answered);
		if (read_failed)
			break;
	}
	return 0;
}

/* A report that is never answered must not hold the test: without an answer
 * for this long the loop gives up. */
#define STALL_MS 10000
static volatile LONG progress;
static const char *name;

static DWORD WINAPI watch_progress(void *unused)
{
	(void)unused;
	for (LONG seen = -1; seen != progress;) {
		seen = progress;
		Sleep(STALL_MS);
	}
	printf("%s: minimal HID loop: no answer within %d ms after %ld reports\n", name, STALL_MS, progress);
	fflush(stdout);
	ExitProcess(1);
}

static BOOL take_answer(void)
{
	if (!flags) {
		unsigned char answer[REPORT + 1];
		DWORD done;
		return transfer(FALSE, answer, sizeof answer, &done) && done > 0;
	}
	return WaitForSingleObject(answered, INFINITE) == WAIT_OBJECT_0 && !read_failed;
}

/* The controller's interface, not the other one kvq_gadget offers: 64-byte
 * reports both ways (65 with the ID byte). */
static BOOL has_controllers_reports(HANDLE device)
{
	PHIDP_PREPARSED_DATA preparsed;
	HIDP_CAPS caps = { 0 };
	if (!HidD_GetPreparsedData(device, &preparsed))
		return FALSE;
	const BOOL known = HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS;
	HidD_FreePreparsedData(preparsed);
	return known && caps.InputReportByteLength == REPORT + 1 && caps.OutputReportByteLength == REPORT + 1;
}

static HANDLE open_controller(void)
{
	GUID hid;
	HidD_GetHidGuid(&hid);
	HDEVINFO set = SetupDiGetClassDevsW(&hid, NULL, NULL, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
	SP_DEVICE_INTERFACE_DATA entry = { 0 };
	entry.cbSize = sizeof entry;
	HANDLE found = INVALID_HANDLE_VALUE;
	for (DWORD i = 0; found == INVALID_HANDLE_VALUE && SetupDiEnumDeviceInterfaces(set, NULL, &hid, i, &entry); i++) {
		DWORD size = 0;
		SetupDiGetDeviceInterfaceDetailW(set, &entry, NULL, 0, &size, NULL);
		SP_DEVICE_INTERFACE_DETAIL_DATA_W *detail = calloc(1, size);
		detail->cbSize = sizeof *detail;
		if (SetupDiGetDeviceInterfaceDetailW(set, &entry, detail, size, NULL, NULL)) {
			HANDLE device = CreateFileW(detail->DevicePath, GENERIC_READ | GENERIC_WRITE,
						    FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, flags, NULL);
			HIDD_ATTRIBUTES attributes = { 0 };
			attributes.Size = sizeof attributes;
			if (device != INVALID_HANDLE_VALUE && HidD_GetAttributes(device, &attributes)
			    && attributes.VendorID == VENDOR && attributes.ProductID == PRODUCT
			    && has_controllers_reports(device))
				found = device;
			else if (device != INVALID_HANDLE_VALUE)
				CloseHandle(device);
		}
		free(detail);
	}
	SetupDiDestroyDeviceInfoList(set);
	return found;
}

static int compare(const void *a, const void *b)
{
	const double x = *(const double *)a, y = *(const double *)b;
	return x < y ? -1 : x > y;
}

static double median(double *values, int count)
{
	qsort(values, (size_t)count, sizeof *values, compare);
	return count > 0 ? values[count / 2] : -1.0;
}

int main(int argc, char **argv)
{
	const int count = argc > 2 ? atoi(argv[1]) : 0;
	if (count <= 1)
		return 2;
	name = argv[2];
	const int threaded = argc > 3 && !strcmp(argv[3], "reader-thread");
	flags = threaded ? FILE_FLAG_OVERLAPPED : 0;
	/* Wine's HID bus takes a moment to announce a controller just plugged in. */
	device = open_controller();
	for (int tries = 0; device == INVALID_HANDLE_VALUE && tries < 100; tries++) {
		Sleep(200);
		device = open_controller();
	}
	if (device == INVALID_HANDLE_VALUE) {
		printf("%s: minimal HID loop: no controller\n", name);
		return 1;
	}

	LARGE_INTEGER frequency, *start = calloc((size_t)count + 2, sizeof *start);
	double *cycle = calloc((size_t)count, sizeof *cycle), *write = calloc((size_t)count, sizeof *write);
	QueryPerformanceFrequency(&frequency);
	const double ms = 1000.0 / (double)frequency.QuadPart;
	unsigned char report[REPORT + 1];
	DWORD done;
	answered = CreateEventW(NULL, FALSE, FALSE, NULL);
	CloseHandle(CreateThread(NULL, 0, watch_progress, NULL, 0, NULL));
	HANDLE reader = threaded ? CreateThread(NULL, 0, read_answers, (void *)&count, 0, NULL) : NULL;
	int i;
	for (i = 0; i <= count; i++) {
		fill_loop_report(report, sizeof report, i);
		LARGE_INTEGER written;
		QueryPerformanceCounter(&start[i]);
		if (!transfer(TRUE, report, sizeof report, &done) || done != sizeof report)
			break;
		QueryPerformanceCounter(&written);
		if (i > 0)
			write[i - 1] = (double)(written.QuadPart - start[i].QuadPart) * ms;
		if (!take_answer())
			break;
		InterlockedIncrement(&progress);
	}
	if (reader && i > count)
		WaitForSingleObject(reader, INFINITE);
	CloseHandle(device);
	if (i <= count) {
		printf("%s: minimal HID loop: a call failed after %d reports (error %lu)\n", name, i,
		       GetLastError());
		return 1;
	}
	/* Data report to the next data report. */
	for (i = 1; i < count; i++)
		cycle[i - 1] = (double)(start[i + 1].QuadPart - start[i].QuadPart) * ms;
	printf("%s: data exchange of a minimal HID loop (%s), medians over %d exchanges: %.3f ms; of it the write "
	       "call %.3f ms\n",
	       name, threaded ? "overlapped, a reader thread hands the answers over" : "blocking WriteFile, then ReadFile",
	       count - 1, median(cycle, count - 1), median(write, count - 1));
	return 0;
}
