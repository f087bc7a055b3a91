/*
 * Forwards each engine notification to the matching NetworkEventSink call and does nothing when
 * the request was built without a sink. OnReservedStatus is left empty.
 */
#include "transport/DMHTTPReq.h"

namespace DorvexMobile {

DMHTTPReq::~DMHTTPReq() = default;

void DMHTTPReq::OnClosingConnection() {
    if (sink_) sink_->OnClosing();
}
void DMHTTPReq::OnConnectionClosed() {
    if (sink_) sink_->OnClosed();
}
void DMHTTPReq::OnConnectedToServer(const dvx::String& address) {
    if (sink_) sink_->OnConnected(address);
}
void DMHTTPReq::OnConnectingToServer(const dvx::String& address) {
    if (sink_) sink_->OnConnecting(address);
}
void DMHTTPReq::OnResolvingName(const dvx::String& host) {
    if (sink_) sink_->OnResolving(host);
}
void DMHTTPReq::OnNameResolved(const dvx::String& address) {
    if (sink_) sink_->OnResolved(address);
}
void DMHTTPReq::OnReceivingResponse() {
    if (sink_) sink_->OnReceiving();
}
// The sink has no counterpart for this slot, so it is dropped even when a sink is present.
void DMHTTPReq::OnReservedStatus() {}
// The count is passed through unchanged: HTTPReq reports only the bytes uploaded since its last
// report.
void DMHTTPReq::OnRequestSent(std::uint32_t bytes) {
    if (sink_) sink_->OnBytesSent(bytes);
}
void DMHTTPReq::OnResponseReceived(std::uint32_t bytes) {
    if (sink_) sink_->OnBytesReceived(bytes);
}
void DMHTTPReq::OnSendingRequest() {
    if (sink_) sink_->OnSending();
}
void DMHTTPReq::OnUploadBegin(std::uint32_t totalBytes) {
    if (sink_) sink_->OnUploadStart(totalBytes);
}
void DMHTTPReq::OnUploadComplete() {
    if (sink_) sink_->OnUploadEnd();
}

}  // namespace DorvexMobile
