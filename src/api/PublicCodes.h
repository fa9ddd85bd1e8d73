#pragma once

// The public header names the codes a caller sees; the library computes them
// with its own names. Both must stand for the same numbers, so a change on
// either side that breaks this stops the build of every library that
// includes this file.
#include "communication/ICommunication.h"
#include "engine/ECRCodes.h"
#include "protocol/ECRProto.h"
#include "protocol/TLVTag.h"
#include "velaecr.h"

static_assert(VELA_OK == ECRC_OK && VELA_ERROR == ECRC_ERROR &&
                  VELA_OPEN_PORT_FAILED == ECRC_OPENPORTFAILED &&
                  VELA_ENUM_PORTS_FAILED == ECRC_ENUMPORTSFAILED &&
                  VELA_CONNECT_FAILED == ECRC_CONNECTFAILED &&
                  VELA_PORT_NOT_OPENED == ECRC_PORTNOTOPENED &&
                  VELA_NOT_INITIALISED == ECRC_NOTINITED && VELA_TASK_RUNNING == ECRC_TASKRUNNING &&
                  VELA_NO_DATA == ECRC_NODATA && VELA_MESSAGE_CORRUPTED == ECRC_MSGCORRUPTED &&
                  VELA_SMALL_BUFFER == ECRC_SMALLBUFFER && VELA_DISCONNECTED == ECRC_DISCONNECTED &&
                  VELA_RECEIVE_TIMEOUT == ECRC_RECVTIMEOUT && VELA_SEND_FAILED == ECRC_SENDFAILED &&
                  VELA_TERMINAL_CONNECTION_ERROR == ECRC_TERMCONNERROR &&
                  VELA_UNKNOWN_ERROR == ECRC_UNKNOWN &&
                  VELA_TERMINAL_NO_ANSWER == ECRC_TERMNOANSWER,
              "the header's result codes differ from the library's");

// The ranges the header gives for codes passed up from the layers below
// cover exactly the codes those layers have.
static_assert(VELA_TRANSPORT_CODE_FIRST == Communication::COMM_ERROR &&
                  VELA_TRANSPORT_CODE_LAST == Communication::COMM_PARTIALWRITE,
              "the header's transport code range differs from the transport codes");
static_assert(VELA_MESSAGE_CODE_FIRST == TLVC_ERROR && VELA_MESSAGE_CODE_LAST == TLVC_FORMATBROKEN,
              "the header's message code range differs from the message codes");
static_assert(VELA_LINK_CODE_FIRST == ECRPC_ERROR && VELA_LINK_CODE_LAST == ECRPC_WRONGLENGTH,
              "the header's link code range differs from the link-protocol codes");
