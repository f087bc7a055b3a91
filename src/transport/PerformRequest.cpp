#include "transport/PerformRequest.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include "core/Exception.h"
#include "core/MD5.h"
#include "transport/AnswerDecoder.h"
#include "transport/DMHTTPReq.h"
#include "transport/NetworkException.h"

namespace DorvexMobile {
namespace {

constexpr std::size_t kReceiveBlock = dvx::HTTPReq::kBlockSize;

bool Canceled(const dvx::Event* cancel, RequestResult& result) {
    if (!cancel || !cancel->IsSet()) return false;
    result.SetCanceled();
    return true;
}

// Until the path is there or the user gives up; false when the user chose Cancel.
bool EstablishPath(DMHTTPReq& req, const dvx::String& request, dvx::Host& host) {
    for (;;) {
        try {
            return req.EstablishConnection(request);
        } catch (const dvx::Exception& e) {
            dvx::String text;
            text.Format(u"%s", e.GetMessage());
            const auto answer =
                host.ShowMessage(u"Alert", text, dvx::MessageButtons::RetryCancel, dvx::MessageIcon::Exclamation);
            if (answer != dvx::MessageAnswer::Retry) return false;
        }
    }
}

// What stays in memory of a spooled answer: far more than any header.
constexpr std::size_t kSpoolHead = 64 * 1024;
// Received bytes gathered before each write to the spool file.
constexpr std::size_t kSpoolPiece = 256 * 1024;

// Moves what was received so far into a new spool file in folder, keeping the head in the block.
bool Spill(const std::string& folder, std::uint64_t reserve, RequestResult& result, RawAnswer& raw) {
    auto spool = std::make_shared<AnswerSpool>();
    int error = spool->Create(folder, reserve);
    if (error == 0) error = spool->Append(raw.Data(), raw.size);
    if (error != 0) {
        result.Set(kRequestFailed, static_cast<std::uint32_t>(error), spool->FailureText(error));
        return false;
    }
    std::vector<std::uint8_t> head(raw.block.begin(), raw.block.begin() + std::min(raw.size, kSpoolHead));
    head.push_back(0);
    raw.block = std::move(head);
    raw.spool = std::move(spool);
    return true;
}

// A header arrives in the first bytes of an answer, or not at all.
constexpr std::size_t kHeaderWithin = 1024;

enum class PassOver { Undecided, Keep, Start };

// Whether the body of the answer whose first bytes raw holds can go by unkept: once its header is
// in, the caller is asked about the body's digest. On Start the digest holds the body bytes
// already received, left says how many more belong to the body, and the block keeps the header.
PassOver DecidePassOver(const RequestContext& context, RawAnswer& raw, dvx::MD5& digest, std::uint64_t& left) {
    if (raw.spool) return PassOver::Keep;  // the block holds only the head of what came
    TALVOHeader header;
    try {
        // The body's length is not judged here: it has not arrived yet.
        if (!header.Parse(raw.Data(), raw.size, SIZE_MAX))
            return raw.size < kHeaderWithin ? PassOver::Undecided : PassOver::Keep;
    } catch (const dvx::Exception&) {
        return PassOver::Keep;  // the decoder says what is wrong with it
    }
    const std::string body = AnswerStream::BodyDigestOf(header);
    if (body.empty() || !context.bodyHeld(body) || !digest.Start()) return PassOver::Keep;
    const std::uint64_t length = header.compressed ? header.sentLength : header.uncompressedLength;
    const std::size_t here = static_cast<std::size_t>(std::min<std::uint64_t>(raw.size - header.bodyOffset, length));
    digest.Add(raw.Data() + header.bodyOffset, here);
    left = length - here;
    raw.block.resize(header.bodyOffset);
    raw.block.push_back(0);
    raw.passedOver = true;
    return PassOver::Start;
}

// Reads the whole answer into raw, holding at most one block more than ceiling; false when the
// request ended here (result says why). With a spool folder, an answer past the context's
// spoolAbove goes on into a spool file there, unless its body is one the caller holds
// (context.bodyHeld): that one is only digested.
bool Receive(DMHTTPReq& req, const RequestContext& context, const dvx::Event* cancel, std::uint64_t ceiling,
             const std::string* spoolFolder, RequestResult& result, RawAnswer& raw) {
    std::size_t asked = kReceiveBlock;
    try {
        raw.block.assign(asked, 0);
    } catch (const std::bad_alloc&) {
        result.Set(kRequestOutOfMemory, ENOMEM, dvx::AllocationFailureText(asked));
        return false;
    }
    raw.size = 0;
    const std::uint32_t length = req.GetContentLength();
    if (length > ceiling) {
        SetAnswerTooLarge(result, ceiling);
        return false;
    }
    if (context.networkSink && length != 0) context.networkSink->OnProgress(length, 0, 0);

    std::vector<std::uint8_t> piece;  // what goes to the spool file next
    std::size_t pieceUsed = 0;
    const auto flush = [&] {
        const int error = raw.spool->Append(piece.data(), pieceUsed);
        pieceUsed = 0;
        if (error == 0) return true;
        result.Set(kRequestFailed, static_cast<std::uint32_t>(error), raw.spool->FailureText(error));
        return false;
    };
    PassOver passOver = spoolFolder && context.bodyHeld ? PassOver::Undecided : PassOver::Keep;
    dvx::MD5 digest;
    std::uint64_t bodyLeft = 0;
    std::vector<std::uint8_t> scratch;  // where a body passed over goes by
    // Room for a full block more behind the data, and the zero byte behind it; never more.
    const std::uint64_t largestBlock = ceiling + kReceiveBlock + 1;
    for (;;) {
        std::uint8_t* into = raw.passedOver ? scratch.data()
                             : raw.spool    ? piece.data() + pieceUsed
                                            : raw.block.data() + raw.size;
        const std::uint32_t n = req.Read(into, kReceiveBlock);
        if (n == 0) break;
        raw.size += n;
        if (raw.size > ceiling) {
            SetAnswerTooLarge(result, ceiling);
            return false;
        }
        if (passOver == PassOver::Undecided && (passOver = DecidePassOver(context, raw, digest, bodyLeft)) == PassOver::Start)
            scratch.resize(kReceiveBlock);
        if (raw.passedOver) {
            if (into == scratch.data()) {
                const auto body = static_cast<std::size_t>(std::min<std::uint64_t>(n, bodyLeft));
                digest.Add(into, body);
                bodyLeft -= body;
            }
            // Whatever a server sends after the body is no part of the answer, and unread.
            if (bodyLeft == 0) break;
        } else if (raw.spool) {
            pieceUsed += n;
            if (pieceUsed + kReceiveBlock > piece.size() && !flush()) return false;
        } else if (spoolFolder && raw.size > context.spoolAbove) {
            if (!Spill(*spoolFolder, context.spoolReserve, result, raw)) return false;
            piece.resize(kSpoolPiece);
        } else if (raw.block.size() < raw.size + kReceiveBlock + 1) {
            asked = static_cast<std::size_t>(std::min<std::uint64_t>(
                std::max(raw.block.size() * 2, raw.size + kReceiveBlock + 1), largestBlock));
            try {
                raw.block.resize(asked, 0);
            } catch (const std::bad_alloc&) {
                result.Set(kRequestOutOfMemory, ENOMEM, dvx::AllocationFailureText(asked));
                return false;
            }
        }
        if (Canceled(cancel, result)) return false;
        if (context.networkSink && length != 0) {
            context.networkSink->OnProgress(length, raw.size, static_cast<std::int64_t>(raw.size * 100 / length));
        }
    }
    if (raw.passedOver && bodyLeft == 0 && !digest.Finish(&raw.passedOverDigest)) raw.passedOverDigest.Clear();
    return !raw.spool || pieceUsed == 0 || flush();
}

// Everything up to the received answer; false when the request ended before it.
// With a document, the request text's fields go in front of it; without, they are the body.
bool Exchange(const RequestContext& context, std::uint64_t ceiling, const dvx::String& request,
              dvx::RequestBody* document, const std::string* spoolFolder, RequestResult& result, RawAnswer& raw) {
    const RequestTarget target = SplitRequestText(request);
    result.host = target.host;
    result.port = target.port;

    DMHTTPReq req(context.networkSink, context.path ? *context.path : dvx::DefaultNetworkPath());
    req.ShareWith(context.share);
    req.CancelOnlyWhileSending(context.cancelOnlyWhileSending);
    // After the body: no cancel point when the server may act on the request.
    const dvx::Event* answerCancel = context.cancelOnlyWhileSending ? nullptr : context.cancel;
    if (context.networkSink) context.networkSink->OnRequestingConnection();
    if (!EstablishPath(req, request, context.host)) {
        result.SetCanceled();
        return false;
    }
    if (!req.Connect(target.host, target.port, u"", u"")) {
        dvx::String text;
        const std::uint32_t code = req.FormatLastError(text);
        result.Set(kRequestConnectFailed, code, text);
        return false;
    }
    if (Canceled(context.cancel, result)) return false;
    try {
        if (document) {
            document->SetHead(target.body.ToUtf8());
            req.SendRequest(target.path, std::move(*document), target.secure, context.cancel);
        } else {
            req.SendRequest(target.path, target.body, target.secure, context.cancel);
        }
    } catch (const dvx::NetworkException& e) {
        result.bodySent = req.BodySent();
        // The user is shown what went wrong, not which step of the engine noticed it.
        dvx::String text = e.IsTransportError() && e.GetCode() == req.LastErrorCode() ? req.LastErrorDetail()
                                                                                       : dvx::String();
        if (text.IsEmpty()) text = dvx::SystemErrorText(e.GetCode(), e.IsTransportError());
        result.Set(kRequestConnectFailed, e.GetCode(), text);
        return false;
    }
    result.bodySent = req.BodySent();
    if (context.networkSink) context.networkSink->OnProgress(0, 0, 0);
    // An upload stopped before its last block is canceled; one that went out whole is not.
    const bool stopped = context.cancelOnlyWhileSending ? req.WasCanceled() : context.cancel && context.cancel->IsSet();
    if (stopped) {
        result.SetCanceled();
        return false;
    }
    const bool received = Receive(req, context, answerCancel, ceiling, spoolFolder, result, raw);
    result.httpStatus = req.GetResponseCode();
    result.bytesReceived = raw.size;
    dvx::String dropped;
    const std::uint32_t droppedCode = req.LastErrorCode() != 0 ? req.FormatLastError(dropped) : 0;
    req.CloseRequest();
    if (!received) return false;
    if (Canceled(answerCancel, result)) return false;
    // A connection dropped or reset in the middle of the answer ends the reads as its end would;
    // say what the transport saw rather than let the framing call the cut answer trash.
    if (droppedCode != 0) {
        result.Set(kRequestConnectFailed, droppedCode, dropped);
        return false;
    }
    return true;
}

// A failure's text names the HTTP status when the server answered with something else than
// success: "invalid header" alone would hide a server error page.
void NameHttpStatus(RequestResult& result) {
    if (result.status == kRequestSuccess || result.status == kRequestCanceled) return;
    if (result.httpStatus == 0 || (result.httpStatus >= 200 && result.httpStatus < 300)) return;
    dvx::String text;
    text.Format(u"%s\n\nThe server answered with HTTP status %d.", result.message.c_str(),
                static_cast<int>(result.httpStatus));
    result.message = text;
}

template <typename Answer>
void Perform(RequestResult& result, const RequestContext& context, const dvx::String& request,
             dvx::RequestBody* document, Answer& answer) {
    answer.Clear();
    try {
        constexpr bool kStream = std::is_same_v<Answer, AnswerStream>;
        const std::uint64_t ceiling = context.answerCeiling != 0 ? context.answerCeiling
                                      : kStream                  ? DownloadAnswerCeiling()
                                                                 : kCommandAnswerCeiling;
        RawAnswer raw;
        // Only the streamed answer is read from a spool file; the others are decoded whole.
        const std::string spoolFolder = kStream ? context.spoolFolder.ToUtf8() : std::string();
        if (!Exchange(context, ceiling, request, document, kStream ? &spoolFolder : nullptr, result, raw))
            return NameHttpStatus(result);
        const dvx::Event* cancel = context.cancelOnlyWhileSending ? nullptr : context.cancel;
        if constexpr (kStream) {
            answer.Open(std::move(raw), cancel, context.inflateSink, context.host, result, ceiling);
        } else {
            DecodeAnswer(raw, cancel, context.inflateSink, context.host, result, answer, ceiling);
        }
        NameHttpStatus(result);
    } catch (const dvx::Exception& e) {
        result.Set(kRequestFailed, e.GetCode(), e.GetMessage());
    } catch (const std::bad_alloc&) {
        result.Set(kRequestOutOfMemory, ENOMEM, dvx::String());
    } catch (const std::exception& e) {
        result.Set(kRequestFailed, dvx::E_FAIL, dvx::String::FromUtf8(e.what()));
    }
}

}  // namespace

RequestTarget SplitRequestText(const dvx::String& request) {
    RequestTarget target;
    const std::u16string_view text = request.View();
    target.secure = text.starts_with(u"https");
    const std::size_t skip = target.secure ? 8 : text.starts_with(u"http") ? 7 : 0;
    target.port = target.secure ? 443 : 80;
    if (skip > text.size()) return target;

    std::size_t slash = text.find(u'/', skip);
    if (slash == text.npos) slash = text.find(u'\\', skip);
    if (slash == text.npos) return target;
    std::u16string_view host = text.substr(skip, slash - skip);
    // An explicit port ("host:8080") is honoured; anything else after a colon stays in the host
    // text, which then names no host and fails to connect.
    const std::size_t colon = host.rfind(u':');
    const std::size_t bracket = host.rfind(u']');
    if (colon != host.npos && (bracket == host.npos || colon > bracket)) {
        const std::u16string_view digits = host.substr(colon + 1);
        std::uint32_t port = 0;
        bool valid = !digits.empty() && digits.size() <= 5;
        for (char16_t c : digits) {
            if (c < u'0' || c > u'9') valid = false;
            else port = port * 10 + (c - u'0');
        }
        if (valid && port >= 1 && port <= 65535) {
            target.port = static_cast<std::uint16_t>(port);
            host = host.substr(0, colon);
        }
    }
    target.host = dvx::String(host);

    const std::size_t question = text.find(u'?');
    if (question == text.npos) return target;
    if (question > slash) target.path = dvx::String(text.substr(slash, question - slash));
    target.body = dvx::String(text.substr(question + 1));
    return target;
}

void PerformRequest(RequestResult& result, const RequestContext& context, const dvx::String& request,
                    dvx::String& answer) {
    Perform(result, context, request, nullptr, answer);
}

void PerformRequest(RequestResult& result, const RequestContext& context, const dvx::String& request,
                    dvx::RequestBody document, dvx::String& answer) {
    Perform(result, context, request, &document, answer);
}

void PerformRequest(RequestResult& result, const RequestContext& context, const dvx::String& request,
                    AnswerStream& answer) {
    Perform(result, context, request, nullptr, answer);
}

}  // namespace DorvexMobile
