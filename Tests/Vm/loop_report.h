/* The reports that the minimal HID loops (hidapi_loop.c on Linux,
 * Windows/hid_loop.c under Wine) send to the gadget, with the report ID 0
 * in front: number 0 asks for the controller's state (0xF0), each later one
 * is a data report (0xF3) whose bytes follow from its number. */
#ifndef KVQ_LOOP_REPORT_H
#define KVQ_LOOP_REPORT_H

#include <string.h>

static void fill_loop_report(unsigned char *report, size_t size, int number)
{
	memset(report, 0, size); /* byte 0: report ID 0 */
	report[1] = number == 0 ? 0xF0 : 0xF3;
	if (number > 0) {
		report[2] = 1;
		for (size_t b = 3; b < size; b++)
			report[b] = (unsigned char)(number + (int)b);
	}
}

#endif
