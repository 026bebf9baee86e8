/*
 * Gives a voice engine controller a relay object that re-emits its room, role-switch, join and
 * error signals as its own. of() reuses a relay already parented to the controller or creates one,
 * so the relay lives and dies with that controller.
 */
#include "VCefRTCSignalRelay.h"

#include "kivoARTCController.h"

VCefRTCSignalRelay *VCefRTCSignalRelay::of(kivoARTCController *controller)
{
    // Reusing the existing direct child means repeated calls for one controller return the same
    // relay, instead of connecting every signal again.
    if (auto *relay = controller->findChild<VCefRTCSignalRelay *>(QString(), Qt::FindDirectChildrenOnly))
        return relay;
    return new VCefRTCSignalRelay(controller);
}

// Parenting to the controller ties the relay's lifetime to it, and Qt drops these connections once
// either object is destroyed.
VCefRTCSignalRelay::VCefRTCSignalRelay(kivoARTCController *controller) : QObject(controller)
{
    connect(controller, &kivoARTCController::sigSDKError, this, &VCefRTCSignalRelay::sigSDKError);
    connect(controller, &kivoARTCController::sigEnterSDKRoomSuc, this, &VCefRTCSignalRelay::sigEnterSDKRoomSuc);
    connect(controller, &kivoARTCController::sigExitSDKRoomSuc, this, &VCefRTCSignalRelay::sigExitSDKRoomSuc);
    connect(controller, &kivoARTCController::sigSwitchSDKRoleSuc, this, &VCefRTCSignalRelay::sigSwitchSDKRoleSuc);
    connect(controller, &kivoARTCController::sigSDKRoomJoinCancelled, this,
            &VCefRTCSignalRelay::sigSDKRoomJoinCancelled);
    connect(controller, &kivoARTCController::sigSDKRoomJoinEnded, this, &VCefRTCSignalRelay::sigSDKRoomJoinEnded);
}
