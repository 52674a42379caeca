import QtQuick
import Velmo.Auth

// The `approve` step: the approval card over the flow. Approving runs the device approval of the
// flow; declining goes back to the QR code.
DeviceApprovalView {
    AuthFlowModel { id: flowModel }

    busy: flowModel.busy
    failure: flowModel.failureText
    approveAction: function () { flowModel.approveDevice() }
    declineAction: function () { flowModel.navigate("link") }
}
