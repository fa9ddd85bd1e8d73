/* A till that starts one guarded purchase and waits for its end: the
 * process that the outcome tests kill in the middle of a payment.
 *   guarded_purchase_host PORT JOURNAL AMOUNT
 * Prints "started" once the purchase runs. Exit 0 when it ended, 3..5 when
 * it could not start, 6 when it did not end within a minute. */
#define _POSIX_C_SOURCE 200809L
#include "velaecr.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

int main(int argc, char** argv) {
    struct timespec pause = {0, 1000000};
    int polls = 0;
    if (argc != 4 || VELALib_InitializeVELA() != 0)
        return 2;
    if (VELALib_SetOutcomeGuard(argv[2]) != 0)
        return 3;
    if (VELALib_CommOpenTCP("127.0.0.1", argv[1]) != 0)
        return 4;
    if (VELALib_Purchase((unsigned)strtoul(argv[3], NULL, 10), 0, 0) != 0)
        return 5;
    printf("started\n");
    fflush(stdout);
    while (VELALib_LastResult() == 2 && polls++ < 60000)
        nanosleep(&pause, NULL);
    printf("ended %d, outcome state %d\n", VELALib_LastResult(), VELALib_OutcomeState());
    VELALib_UninitializeVELA();
    return polls >= 60000 ? 6 : 0;
}
