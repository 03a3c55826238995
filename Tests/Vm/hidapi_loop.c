/* hidapi_loop: the shortest way to hold the controller's conversation, the
 * yardstick for the updater's own device link in the same guest.  hidapi's
 * hidraw backend and its blocking calls, nothing else: a CMD_START report
 * (so that kvq_gadget begins a new conversation and numbers the reports
 * from 0), then COUNT CMD_DATA reports of segment 1, each written with
 * hid_write and answered before the next is written.
 *
 *     hidapi_loop COUNT [reader-thread]
 *
 * One thread writes and then reads the answer with a blocking hid_read.
 * With "reader-thread", a second thread does the blocking reads and hands
 * each answer over to the writer through a condition variable, the way the
 * updater's device link is built (without anything else of it).
 *
 * Prints one line per report: "COMMAND WRITE-START WRITE-END ANSWER-TAKEN",
 * the command in hex and the times in CLOCK_MONOTONIC nanoseconds (the clock
 * of kvq_gadget's times).  Exits non-zero when the controller is missing or
 * a call fails.
 */
#include <hidapi/hidapi.h>

#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "loop_report.h"
#include <time.h>

#define VENDOR 0xBF19
#define PRODUCT 0x0004
#define REPORT 64
/* kvq_gadget's controller is its second interface (the first is another
 * HID function of the same device). */
#define CONTROLLER_INTERFACE 1

static hid_device *device;

/* The answer handed from the reader thread to the writer. */
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t answered = PTHREAD_COND_INITIALIZER;
static int answers;     /* answers read so far; -1 when a read failed */

static uint64_t now_ns(void)
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec;
}

static void *read_answers(void *count)
{
	unsigned char answer[REPORT];
	for (int i = 0; i <= *(int *)count; i++) {
		const int ok = hid_read(device, answer, sizeof answer) > 0;
		pthread_mutex_lock(&lock);
		answers = ok ? answers + 1 : -1;
		pthread_cond_signal(&answered);
		pthread_mutex_unlock(&lock);
		if (!ok)
			break;
	}
	return NULL;
}

/* Waits for the answer to the report numbered `index` (from 0). */
static int take_answer(int index, int threaded)
{
	if (!threaded) {
		unsigned char answer[REPORT];
		return hid_read(device, answer, sizeof answer) > 0;
	}
	pthread_mutex_lock(&lock);
	while (answers >= 0 && answers <= index)
		pthread_cond_wait(&answered, &lock);
	const int ok = answers > index;
	pthread_mutex_unlock(&lock);
	return ok;
}

static hid_device *open_controller(void)
{
	hid_device *opened = NULL;
	struct hid_device_info *list = hid_enumerate(VENDOR, PRODUCT);
	for (struct hid_device_info *info = list; info && !opened; info = info->next)
		if (info->interface_number == CONTROLLER_INTERFACE)
			opened = hid_open_path(info->path);
	hid_free_enumeration(list);
	return opened;
}

int main(int argc, char **argv)
{
	int count = argc > 1 ? atoi(argv[1]) : 0;
	const int threaded = argc > 2 && !strcmp(argv[2], "reader-thread");
	if (count <= 0 || hid_init() != 0)
		return 2;
	device = open_controller();
	if (!device) {
		fprintf(stderr, "hidapi_loop: no controller\n");
		return 1;
	}
	pthread_t reader;
	if (threaded && pthread_create(&reader, NULL, read_answers, &count) != 0)
		return 1;

	/* Recorded first, printed after the loop, so that printing costs the
	 * loop nothing. */
	uint64_t (*times)[3] = calloc((size_t)count + 1, sizeof *times);
	unsigned char report[REPORT + 1];
	int rc = 0, sent = 0;
	for (int i = 0; i <= count && rc == 0; i++, sent++) {
		fill_loop_report(report, sizeof report, i);
		times[i][0] = now_ns();
		if (hid_write(device, report, sizeof report) != (int)sizeof report)
			rc = 1;
		times[i][1] = now_ns();
		if (rc == 0 && !take_answer(i, threaded))
			rc = 1;
		times[i][2] = now_ns();
	}
	if (rc != 0) {
		const wchar_t *error = hid_error(device);
		fprintf(stderr, "hidapi_loop: %ls\n", error ? error : L"a call failed");
	}
	if (threaded && rc == 0)
		pthread_join(reader, NULL);
	if (!threaded || rc == 0) {   /* never under a read in progress */
		hid_close(device);
		hid_exit();
	}

	for (int i = 0; i < sent; i++)
		printf("%02x %llu %llu %llu\n", i == 0 ? 0xF0 : 0xF3, (unsigned long long)times[i][0],
		       (unsigned long long)times[i][1], (unsigned long long)times[i][2]);
	free(times);
	return rc;
}
