/* One purchase: start it, follow the terminal while it runs, read the
 * result. Every text comes back as UTF-8. */
#include "purchase.h"

#include "velaecr.h"

#include <stdio.h>
#include <string.h>

/* Waits until the operation has ended, printing each status message as it
 * comes: VELALib_WaitResult() returns 2 for every new status message (and
 * after a second without news), and 0 or 1 once the operation has ended. */
static int wait_for_result(void) {
    int shown = -1;
    int state;
    while ((state = VELALib_WaitResult(1000)) == VELA_RESULT_RUNNING) {
        int code = VELALib_LastStatMsgCode();
        char text[VELA_TEXT_SIZE] = "";
        if (code >= 0 && code != shown && VELALib_LastStatMsgDescription(text) == 0) {
            printf("  terminal: %s\n", text);
            shown = code;
        }
    }
    return state;
}

static void print_text(const char* label, int (*read)(char*)) {
    char text[VELA_TEXT_SIZE] = "";
    if (read(text) == 0)
        printf("  %-15s %s\n", label, text);
}

static void print_result(void) {
    char when[VELA_TEXT_SIZE] = "";
    int amount = VELALib_Amount();
    if (amount >= 0)
        printf("  %-15s %d.%02d\n", "amount", amount / 100, amount % 100);
    print_text("RRN", VELALib_RRN);
    print_text("auth code", VELALib_AuthCode);
    print_text("card", VELALib_PAN);
    if (VELALib_DateTime(when) == 0) /* YYMMDDhhmmss */
        printf("  %-15s 20%.2s-%.2s-%.2s %.2s:%.2s:%.2s\n", "date-time", when, when + 2, when + 4,
               when + 6, when + 8, when + 10);
    printf("  %-15s %d\n", "response code", VELALib_ResponseCode());
}

int run_purchase(unsigned int amount) {
    static char receipt[VELA_RECEIPT_SIZE];
    int rc = VELALib_Purchase(amount, 0, 0); /* merchant 0, no additional amount */
    if (rc != 0) {
        printf("purchase not started: %d\n", rc);
        return 1;
    }
    printf("purchase of %u.%02u started\n", amount / 100, amount % 100);
    if (wait_for_result() != VELA_RESULT_SUCCEEDED) {
        char why[VELA_TEXT_SIZE] = "";
        VELALib_LastErrorDescription(why); /* read before any result field */
        printf("purchase failed (error kind %d): %s\n", VELALib_LastErrorCode(), why);
        return 1;
    }
    printf("purchase approved\n");
    print_result();
    if (VELALib_Receipt(receipt) == 0)
        printf("receipt:\n%s", receipt);
    return 0;
}
