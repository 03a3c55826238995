/* kvq_gadget: the KVQ-T5 in its update mode, as a USB HID gadget (configfs
 * "hid" function) on dummy_hcd's virtual device controller, so that the
 * updater reaches it through usbcore, usbhid, hidraw and hidapi exactly as it
 * reaches the real controller.
 *
 *     kvq_gadget UPDATE-FILE [TIMES-FILE]
 *
 * It reads the update file with a parser of its own, derives every report
 * the updater must send for it, and compares each report it receives with
 * that, byte for byte.  It answers like the controller: CMD_START 0xF0 ->
 * 0xF8, CMD_SEGMENT 0xF1 -> 0xF9, CMD_DATA 0xF3 -> 0xF9 (0xFE after a
 * segment's last) with the percentage of data reports received, CMD_FINISH
 * 0xF2 -> 0xF7 twice, then 0xFC.
 *
 * The controller's HID function is the gadget's second interface: the first
 * is another HID function of the same device, vendor-defined too but with
 * 8-byte reports, which the updater must pass over (nothing reads it here).
 *
 * Commands, one per line on stdin:
 *   plug PRODUCT      bind to the controller with that product ID (4: the KVQ-T5)
 *   unplug            unbind
 *   unplug-after N    unbind, without answering, when the Nth data report arrives
 *   times             write TIMES-FILE now
 *   quit
 * Events, one per line on stdout: "plugged P", "unplugged", "verdict ok
 * reports=N" or "verdict fail ..." when the finish is answered, "times" when
 * they are written, "error ...".  The times at which each report of the
 * conversation arrived and its answer left (CLOCK_MONOTONIC, ns) are written
 * to TIMES-FILE at the finish and on request.
 */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#define G "/sys/kernel/config/usb_gadget/kvq"
#define UDC_NAME "dummy_udc.0"
#define REPORT 64
#define MAX_REPORTS 20000

static const unsigned char rdesc[] = {
	0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,
	0x09, 0x02, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x40, 0x81, 0x02,
	0x09, 0x03, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x40, 0x91, 0x02,
	0xC0
};

/* The other interface: the same usage page, 8-byte reports. */
static const unsigned char other_rdesc[] = {
	0x06, 0x00, 0xFF, 0x09, 0x02, 0xA1, 0x01,
	0x09, 0x02, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x08, 0x81, 0x02,
	0x09, 0x03, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x08, 0x91, 0x02,
	0xC0
};

/* ---- what the updater must send, derived from the update file ---------- */

static unsigned char expected[MAX_REPORTS][REPORT];
static int expected_count;     /* up to and including the first CMD_FINISH */
static int data_reports;       /* CMD_DATA reports in the conversation */

static uint16_t crc_xmodem(const unsigned char *p, size_t n)
{
	uint16_t crc = 0;
	for (size_t i = 0; i < n; i++) {
		crc ^= (uint16_t)(p[i] << 8);
		for (int b = 0; b < 8; b++)
			crc = (crc & 0x8000) ? (uint16_t)((crc << 1) ^ 0x1021) : (uint16_t)(crc << 1);
	}
	return crc;
}

static unsigned char *next_report(void)
{
	if (expected_count >= MAX_REPORTS) {
		fprintf(stderr, "[kvq] update file too large for the gadget\n");
		exit(2);
	}
	memset(expected[expected_count], 0, REPORT);
	return expected[expected_count++];
}

static void put24(unsigned char *p, uint32_t v)
{
	p[0] = v & 0xFF; p[1] = (v >> 8) & 0xFF; p[2] = (v >> 16) & 0xFF;
}

static int load_conversation(const char *path)
{
	FILE *f = fopen(path, "rb");
	if (!f)
		return -1;
	static unsigned char file[1 << 22];
	size_t len = fread(file, 1, sizeof file, f);
	fclose(f);
	if (len < 340)
		return -1;

	int version = (file[20] - '0') * 100 + (file[21] - '0') * 10 + (file[22] - '0');
	const unsigned char *seg[8];
	uint32_t size[8];
	int write[8];
	size_t p = 36;
	for (int k = 0; k < 8; k++) {
		if (p + 36 > len)
			return -1;
		size[k] = file[p + 32] | file[p + 33] << 8 | file[p + 34] << 16 | (uint32_t)file[p + 35] << 24;
		write[k] = file[p + 15] == 'Y';
		seg[k] = file + p + 36;
		if (p + 38 + size[k] > len)
			return -1;
		p += 38 + size[k];
	}

	unsigned char *r = next_report();
	r[0] = 0xF0;
	r[2] = (version >> 4) & 0xFF;
	r[3] = (version & 0x0F) << 4;
	put24(r + 4, (uint32_t)(len - 340));
	for (int k = 0; k < 8; k++) {
		unsigned char *d = r + 7 + 6 * k;
		uint16_t crc = crc_xmodem(seg[k], size[k]);
		d[0] = (unsigned char)((k + 1) | (write[k] ? 0x80 : 0));
		put24(d + 1, size[k]);
		d[4] = crc & 0xFF;
		d[5] = crc >> 8;
	}
	for (int k = 0; k < 8; k++) {
		if (!write[k])
			continue;
		r = next_report();
		r[0] = 0xF1;
		r[1] = (unsigned char)(k + 1);
		for (uint32_t off = 0; off < size[k]; off += 62) {
			r = next_report();
			r[0] = 0xF3;
			r[1] = (unsigned char)(k + 1);
			memcpy(r + 2, seg[k] + off, size[k] - off < 62 ? size[k] - off : 62);
			data_reports++;
		}
	}
	r = next_report();
	r[0] = 0xF2;
	return 0;
}

/* ---- the conversation as it happens -------------------------------------- */

static int received;           /* reports since the last CMD_START */
static int data_received;
static int first_mismatch = -1, mismatch_byte = -1;
static int finish_polls;
static int unplug_after = -1;
static uint64_t t_in[MAX_REPORTS], t_out[MAX_REPORTS];
static unsigned char command_in[MAX_REPORTS];
static const char *times_path;

static uint64_t now_ns(void)
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec;
}

static void event(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
#include <stdarg.h>
static void event(const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	vprintf(fmt, ap);
	va_end(ap);
	putchar('\n');
	fflush(stdout);
}

/* Compares one received report with the one expected at its place.  Polls
 * of CMD_FINISH after the first all compare with the first. */
static void check(const unsigned char *r, int n)
{
	int index = received < expected_count ? received : expected_count - 1;
	if (first_mismatch >= 0)
		return;
	if (n != REPORT) {
		first_mismatch = received;
		mismatch_byte = -n;
		return;
	}
	for (int i = 0; i < REPORT; i++)
		if (r[i] != expected[index][i]) {
			first_mismatch = received;
			mismatch_byte = i;
			return;
		}
}

static void write_times(void)
{
	FILE *f = times_path ? fopen(times_path, "w") : NULL;
	if (!f)
		return;
	for (int i = 0; i < received && i < MAX_REPORTS; i++)
		fprintf(f, "%d %02x %llu %llu\n", i, command_in[i],
			(unsigned long long)t_in[i], (unsigned long long)t_out[i]);
	fclose(f);
}

/* ---- the USB side -------------------------------------------------------- */

static int hidg = -1;

static int put(const char *path, const void *data, size_t len)
{
	int fd = open(path, O_WRONLY);
	if (fd < 0)
		return -1;
	ssize_t r = write(fd, data, len);
	close(fd);
	return r == (ssize_t)len ? 0 : -1;
}
static int puts_(const char *path, const char *s) { return put(path, s, strlen(s)); }

static int hid_function(const char *name, const char *report_length, const unsigned char *desc, size_t size)
{
	char path[128];
	snprintf(path, sizeof path, G "/functions/%s", name);
	/* Made by an earlier gadget in this guest, it is this one, and while it
	 * is linked into the configuration its attributes cannot be written
	 * (EBUSY). */
	if (mkdir(path, 0755))
		return errno == EEXIST ? 0 : -1;
	char attribute[160];
	snprintf(attribute, sizeof attribute, "%s/protocol", path);
	puts_(attribute, "0");
	snprintf(attribute, sizeof attribute, "%s/subclass", path);
	puts_(attribute, "0");
	snprintf(attribute, sizeof attribute, "%s/report_length", path);
	puts_(attribute, report_length);
	snprintf(attribute, sizeof attribute, "%s/report_desc", path);
	return put(attribute, desc, size);
}

static int setup(void)
{
	if (mkdir(G, 0755) && errno != EEXIST)
		return -1;
	puts_(G "/idVendor", "0xBF19");
	puts_(G "/idProduct", "0x0004");
	puts_(G "/bcdDevice", "0x0105");
	puts_(G "/bcdUSB", "0x0200");
	mkdir(G "/strings/0x409", 0755);
	puts_(G "/strings/0x409/manufacturer", "KVQ");
	puts_(G "/strings/0x409/product", "KVQ-T5");
	puts_(G "/strings/0x409/serialnumber", "VM-0001");
	/* Made first, the controller's function is /dev/hidg0; linked second,
	 * it is interface 1. */
	if (hid_function("hid.usb0", "64", rdesc, sizeof rdesc)
	    || hid_function("hid.usb1", "8", other_rdesc, sizeof other_rdesc))
		return -1;
	mkdir(G "/configs/c.1", 0755);
	puts_(G "/configs/c.1/MaxPower", "100");
	if ((symlink(G "/functions/hid.usb1", G "/configs/c.1/hid.usb1") && errno != EEXIST)
	    || (symlink(G "/functions/hid.usb0", G "/configs/c.1/hid.usb0") && errno != EEXIST))
		return -1;
	return 0;
}

static void unplug(void)
{
	if (hidg >= 0)
		close(hidg);
	hidg = -1;
	puts_(G "/UDC", "\n");
	event("unplugged");
}

static void plug(int product)
{
	char id[16];
	if (hidg >= 0)
		unplug();
	snprintf(id, sizeof id, "0x%04x", product);
	puts_(G "/idProduct", id);
	if (puts_(G "/UDC", UDC_NAME)) {
		event("error bind %s", strerror(errno));
		return;
	}
	for (int i = 0; i < 300 && hidg < 0; i++) {   /* /dev/hidg0 comes through devtmpfs */
		hidg = open("/dev/hidg0", O_RDWR);
		if (hidg < 0)
			usleep(10000);
	}
	if (hidg < 0)
		event("error open /dev/hidg0 %s", strerror(errno));
	else
		event("plugged %d", product);
}

static void answer(unsigned char code, unsigned char percent)
{
	unsigned char in[REPORT] = { code, percent };
	if (write(hidg, in, sizeof in) != (ssize_t)sizeof in)
		event("error write hidg0 %s", strerror(errno));
}

static void serve(void)
{
	unsigned char out[128];
	ssize_t n = read(hidg, out, sizeof out);
	uint64_t t = now_ns();
	if (n <= 0) {
		close(hidg);
		hidg = -1;
		return;
	}
	if (out[0] == 0xF0) {          /* a new conversation */
		received = data_received = finish_polls = 0;
		first_mismatch = mismatch_byte = -1;
	}
	if (received < MAX_REPORTS) {
		t_in[received] = t;
		command_in[received] = out[0];
	}
	check(out, (int)n);
	int index = received++;

	switch (out[0]) {
	case 0xF0:
		answer(0xF8, 0);
		break;
	case 0xF1:
		answer(0xF9, 0);
		break;
	case 0xF3: {
		if (++data_received == unplug_after) {
			unplug_after = -1;
			unplug();
			return;
		}
		int last = index + 1 >= expected_count || expected[index + 1][0] != 0xF3;
		answer(last ? 0xFE : 0xF9, (unsigned char)(data_received * 100 / (data_reports ? data_reports : 1)));
		break;
	}
	case 0xF2:
		if (++finish_polls < 3) {
			answer(0xF7, 100);
			break;
		}
		answer(0xFC, 100);
		if (index < MAX_REPORTS)
			t_out[index] = now_ns();
		write_times();
		if (first_mismatch >= 0)
			event("verdict fail report=%d byte=%d received=%d", first_mismatch, mismatch_byte, received);
		else if (received != expected_count + 2)
			event("verdict fail received=%d expected=%d", received, expected_count + 2);
		else
			event("verdict ok reports=%d", received);
		return;
	default:
		answer(0x00, 0);
	}
	if (index < MAX_REPORTS)
		t_out[index] = now_ns();
}

static void command(char *line)
{
	int value;
	if (sscanf(line, "plug %d", &value) == 1)
		plug(value);
	else if (!strcmp(line, "unplug"))
		unplug();
	else if (sscanf(line, "unplug-after %d", &value) == 1)
		unplug_after = value;
	else if (!strcmp(line, "times")) {
		write_times();
		event("times");
	}
	else if (!strcmp(line, "quit"))
		exit(0);
}

int main(int argc, char **argv)
{
	if (argc < 2 || load_conversation(argv[1])) {
		fprintf(stderr, "usage: kvq_gadget UPDATE-FILE [TIMES-FILE] (update file unreadable)\n");
		return 2;
	}
	times_path = argc > 2 ? argv[2] : NULL;
	if (setup()) {
		fprintf(stderr, "[kvq] configfs setup failed: %s\n", strerror(errno));
		return 1;
	}
	event("ready reports=%d data=%d", expected_count, data_reports);

	char line[128];
	size_t len = 0;
	for (;;) {
		struct pollfd p[2] = { { 0, POLLIN, 0 }, { hidg, POLLIN, 0 } };
		if (poll(p, hidg >= 0 ? 2 : 1, -1) < 0) {
			if (errno == EINTR)
				continue;
			break;
		}
		if (hidg >= 0 && (p[1].revents & POLLIN))
			serve();
		if (p[0].revents & (POLLIN | POLLHUP)) {
			char c;
			if (read(0, &c, 1) <= 0)
				break;               /* the test has gone: unplug and end */
			if (c != '\n') {
				if (len < sizeof line - 1)
					line[len++] = c;
				continue;
			}
			line[len] = 0;
			len = 0;
			command(line);
		}
	}
	if (hidg >= 0)
		unplug();
	return 0;
}
