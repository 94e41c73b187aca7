// The HTTP transport on WinINet (see platform/http_transport.h).
//
// The A calls are used on purpose: they carry the code page 936 bytes of hosts, targets and header lines through
// unchanged (WinINet converts them with the ANSI code page and back), where the W calls would need a conversion that
// cannot hold every byte. Every request carries INTERNET_FLAG_NO_AUTO_REDIRECT (redirects are http/'s business) and
// INTERNET_FLAG_NO_COOKIES (the process-wide store of platform/http_cookie_store.h is applied here instead).
//
// Bounds. WinINet under Wine keeps none of them by itself (measured): it ignores the connect timeout, honours the
// receive timeout only per socket read (so an answer that keeps arriving is never timed out), and a request handle
// closed from another thread does not end a blocked HttpSendRequest or InternetReadFile. So each request has a worker
// thread that makes the blocking calls, and the caller waits for it only as long as the phase's timeout and the
// deadline allow. When a wait runs out the caller gives the call up: it closes the request handle (which cancels the
// call where WinINet honours that) and returns; the worker, which holds its own reference to the request's shared
// part and to this module, frees both when its call finally returns. A status callback marks the phases (connected,
// request sent) for the waits. Reads ask InternetQueryDataAvailable first and then read only what is there, since
// InternetReadFile waits to fill its whole buffer.
//
// What WinINet under Wine lets through, and how it is judged here (each measured):
//   - an answer without a status line comes back as "HTTP/1.0 200 OK" with no header lines, the first line dropped;
//     a close before any answer as the header text "\r\n": JudgeAnswerHead refuses the first, the second is
//     kConnectionLost;
//   - any version ("HTTP/2"), any status number: JudgeAnswerHead;
//   - a body shorter than its Content-Length ends as if complete: the bytes are counted here;
//   - a chunked body cut before its last chunk ends as if complete. Wine gives the connection back (to its pool,
//     or closed when the answer said Connection: close) as soon as the last chunk is read, but keeps a connection
//     whose chunked body broke off until the request handle is closed. So at the end of a chunked body the handle is
//     closed at once, and a connection that is closed only then (CLOSING_CONNECTION during the close, none before)
//     marks the body as cut;
//   - a CONNECT carries every header line of the request (the cookie jar included) and a refused tunnel is handed
//     back as the origin's answer. So for https through an HTTP proxy the callback takes the caller's lines off the
//     request when a new connection is made and puts them back once the proxy has answered the CONNECT; a send that
//     ends without a second request on that connection ended at the proxy: kProxy.
#include "platform/http_transport.h"

#include <windows.h>
#include <wincrypt.h>
#include <wininet.h>

// <wininet.h> maps the name HttpOpenRequest to HttpOpenRequestW; here it is ours (the A call is used by its own name).
#undef HttpOpenRequest

#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/ascii_text.h"
#include "platform/files.h"
#include "platform/http_answer.h"
#include "platform/http_cookie_store.h"
#include "platform/recursive_lock.h"
#include "platform/tick.h"

namespace xt::platform {

namespace {

// WinINet's own receive timeout is set this much longer than the wait for an answer's head here, so that the wait
// ends first (with kTimeout) and a worker left behind ends by itself soon after. A whole-buffer read of a chunked
// body is left to that timeout of WinINet's (and to the deadline): only WinINet can end such a read and still hand
// back the bytes it has (changing the timeout of a connection that is open has no effect under Wine, measured).
constexpr uint32_t kWorkerGraceMs = 250;
// The most one read job collects before it hands its bytes over: one hand-off to the worker and back costs a
// scheduling round trip, so a job reads on while WinINet has full buffers of data to give.
constexpr DWORD kWorkerReadBytes = 256 * 1024;
// WinINet's own read buffer (measured under Wine): a query that reports this much suggests that more is waiting.
constexpr DWORD kWinInetBufferBytes = 8192;

// ---------------------------------------------------------------------------------------------------------------------
// Errors: every GetLastError after a failed WinINet call becomes an HttpError here and nowhere else
// ---------------------------------------------------------------------------------------------------------------------
HttpError FromError(DWORD code) {
  switch (code) {
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return HttpError::kNoMemory;
    case ERROR_INVALID_PARAMETER:
    case ERROR_INTERNET_INVALID_URL:
    case ERROR_INTERNET_UNRECOGNIZED_SCHEME:
    case ERROR_INTERNET_INVALID_OPERATION:
    case ERROR_INTERNET_INCORRECT_HANDLE_TYPE:
      return HttpError::kInvalidArgument;
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
      return HttpError::kNameNotResolved;
    case ERROR_INTERNET_CANNOT_CONNECT:
      return HttpError::kCannotConnect;
    case ERROR_INTERNET_TIMEOUT:
    case WSAETIMEDOUT:  // Wine's WinINet hands the socket's own error through
      return HttpError::kTimeout;
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
    case ERROR_INTERNET_INVALID_CA:
    case ERROR_INTERNET_SEC_CERT_ERRORS:
    case ERROR_INTERNET_SEC_CERT_NO_REV:
    case ERROR_INTERNET_SEC_CERT_REV_FAILED:
    case ERROR_INTERNET_SEC_CERT_REVOKED:
    case ERROR_INTERNET_SEC_INVALID_CERT:
      return HttpError::kCertificate;
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
    case ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED:
      return HttpError::kTls;
    case ERROR_INTERNET_CONNECTION_ABORTED:
    case ERROR_INTERNET_CONNECTION_RESET:
    case WSAECONNRESET:
    case WSAECONNABORTED:
      return HttpError::kConnectionLost;
    case ERROR_HTTP_INVALID_SERVER_RESPONSE:
    case ERROR_HTTP_INVALID_HEADER:
      return HttpError::kProtocol;
    default:
      return HttpError::kOther;
  }
}

int64_t Remaining(HttpDeadline deadline) { return static_cast<int32_t>(deadline - TickCountMs()); }

// True when the proxy list makes https go through an HTTP proxy (a tunnel): an "https=" entry or a plain one.
bool TunnelsHttps(std::string_view proxyList) {
  bool plain = false, https = false;
  std::size_t i = 0;
  while (i < proxyList.size()) {
    while (i < proxyList.size() && (proxyList[i] == ' ' || proxyList[i] == ';' || proxyList[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < proxyList.size() && proxyList[i] != ' ' && proxyList[i] != ';' && proxyList[i] != '\t') ++i;
    std::string_view entry = proxyList.substr(start, i - start);
    if (entry.empty()) continue;
    std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      plain = true;
    } else if (EqualsAsciiFolded(entry.substr(0, equals), "https")) {
      https = true;
    }
  }
  return plain || https;
}

// The request's header text split for WinINet: the Host lines (applied to the request before the send, so that
// they take the place of WinINet's own Host line), the rest as one text, and the names of the rest.
struct CallerLines {
  std::string host;   // "Host: value", or empty
  std::string text;   // the other lines, CR LF between them
  std::vector<std::string> names;
};

CallerLines SplitCallerLines(std::string_view headers, std::string_view storedCookies) {
  CallerLines out;
  std::size_t at = 0;
  auto add = [&](std::string_view name, std::string_view value) {
    if (!out.text.empty()) out.text += "\r\n";
    out.text.append(name);
    out.text += ": ";
    out.text.append(value);
    out.names.emplace_back(name);
  };
  while (at <= headers.size()) {
    std::size_t end = headers.find("\r\n", at);
    std::string_view line = headers.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? headers.size() + 1 : end + 2;
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = TrimAsciiBlanks(line.substr(0, colon));
    std::string_view value = TrimAsciiBlanks(line.substr(colon + 1));
    if (name.empty()) continue;
    if (EqualsAsciiFolded(name, "Host")) {
      out.host = "Host: " + std::string(value);
    } else if (!storedCookies.empty() && EqualsAsciiFolded(name, "Cookie")) {
      continue;  // the stored cookies replace it
    } else {
      add(name, value);
    }
  }
  if (!storedCookies.empty()) add("Cookie", storedCookies);
  return out;
}

// ---------------------------------------------------------------------------------------------------------------------
// Session and connection handles, closed by whoever lets go of them last
// ---------------------------------------------------------------------------------------------------------------------

// Closing a session or a connection also closes the requests opened on it, and a request whose body was not read
// to its end is then read to its end by WinINet (to keep the connection), however long the server goes on sending.
// So a worker that closes such a request holds its connection (and so its session) until it has.
struct SharedHandle {
  LONG references = 1;
  HINTERNET handle = nullptr;
  SharedHandle* parent = nullptr;  // referenced for as long as this one lives
};

void Hold(SharedHandle* shared) { ::InterlockedIncrement(&shared->references); }

void Release(SharedHandle* shared) {
  while (shared != nullptr && ::InterlockedDecrement(&shared->references) == 0) {
    // A close that fails leaves nothing the caller could do; the handle is gone either way.
    if (shared->handle != nullptr) static_cast<void>(::InternetCloseHandle(shared->handle));
    SharedHandle* parent = shared->parent;
    delete shared;
    shared = parent;
  }
}

// ---------------------------------------------------------------------------------------------------------------------
// The part of a request shared with its worker thread
// ---------------------------------------------------------------------------------------------------------------------
enum class Job : int { kNone, kSend, kRead, kQuit, kCloseAndQuit };
enum CoreState : LONG { kIdle = 0, kRunning = 1, kAbandoned = 2 };

struct RequestCore {
  LONG references = 1;  // the caller's; the worker takes one more
  SharedHandle* connection = nullptr;  // held while the worker may still close the request
  // Held while the state changes to kAbandoned and the handle is closed, and while the status callback edits the
  // request: a handle value that was given up may already name another request.
  RecursiveLock lock;
  HINTERNET handle = nullptr;
  HANDLE start = nullptr;     // auto-reset: a job is waiting for the worker
  HANDLE done = nullptr;      // auto-reset: the job is done
  HANDLE progress = nullptr;  // auto-reset: the status callback marked a phase
  volatile LONG state = kIdle;

  // The job and its results. Everything a job reads or writes belongs to the core, so that a job given up can run on
  // after the caller has moved on.
  Job job = Job::kNone;
  std::string body;               // the request body, a copy
  bool hasBody = false;
  std::vector<char> readBuffer;   // where a read job puts the body's bytes
  DWORD readWanted = 0;
  std::atomic<DWORD> filled{0};   // bytes of readBuffer a read job has filled so far
  std::atomic<uint32_t> lastRead{0};  // when it last got bytes
  bool sawEnd = false;            // a read job met the end of the body
  bool chunked = false;           // the answer's body is chunked (read whole-buffer, see RunJob)
  BOOL ok = FALSE;
  DWORD lastError = 0;

  // Phases, written by the status callback on the worker thread.
  std::atomic<uint32_t> connectedAt{0};  // the request itself is being sent: connecting is over
  std::atomic<uint32_t> sentAt{0};       // the request went out
  std::atomic<bool> connected{false};
  std::atomic<bool> sent{false};

  // https through an HTTP proxy: the caller's lines stay off the CONNECT.
  bool tunnel = false;
  CallerLines lines;
  std::string authorityHost;  // "Host: host:port", what the CONNECT's Host line says
  bool newConnection = false;
  int sendsOnConnection = 0;
  bool linesRestored = false;

  // Connections WinINet closed, for the end of a chunked body.
  bool closingHandle = false;
  bool closedDuringExchange = false;
  bool closedWithHandle = false;
};

void Release(RequestCore* core) {
  if (::InterlockedDecrement(&core->references) != 0) return;
  for (HANDLE h : {core->start, core->done, core->progress}) {
    if (h != nullptr) static_cast<void>(::CloseHandle(h));  // a close of an event we made cannot fail usefully
  }
  Release(core->connection);
  delete core;
}

void RemoveLines(RequestCore* core) {
  for (const std::string& name : core->lines.names) {
    if (EqualsAsciiFolded(name, "User-Agent")) continue;  // the CONNECT keeps it
    std::string removal = name + ":";
    static_cast<void>(::HttpAddRequestHeadersA(core->handle, removal.c_str(), static_cast<DWORD>(removal.size()),
                                               HTTP_ADDREQ_FLAG_REPLACE));  // absent is as good as removed
  }
  if (!core->lines.host.empty()) {
    static_cast<void>(::HttpAddRequestHeadersA(core->handle, core->authorityHost.c_str(),
                                               static_cast<DWORD>(core->authorityHost.size()),
                                               HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE));
  }
}

void RestoreLines(RequestCore* core) {
  const CallerLines& lines = core->lines;
  if (!lines.host.empty()) {
    static_cast<void>(::HttpAddRequestHeadersA(core->handle, lines.host.c_str(), static_cast<DWORD>(lines.host.size()),
                                               HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE));
  }
  if (!lines.text.empty()) {
    static_cast<void>(::HttpAddRequestHeadersA(core->handle, lines.text.c_str(), static_cast<DWORD>(lines.text.size()),
                                               HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE));
  }
  core->linesRestored = true;
}

void CALLBACK OnStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID, DWORD) {
  auto* core = reinterpret_cast<RequestCore*>(context);
  if (core == nullptr) return;
  LockGuard guard(core->lock);
  bool abandoned = core->state == kAbandoned;
  switch (status) {
    case INTERNET_STATUS_CONNECTED_TO_SERVER:
      if (core->tunnel && !abandoned) {
        core->newConnection = true;
        core->sendsOnConnection = 0;
        core->linesRestored = false;
        RemoveLines(core);
      }
      break;
    case INTERNET_STATUS_SENDING_REQUEST:
      ++core->sendsOnConnection;
      // Through a new tunnel the first request sent is the CONNECT; connecting ends with the second.
      if (!core->connected && (!(core->tunnel && core->newConnection) || core->sendsOnConnection >= 2)) {
        core->connectedAt = TickCountMs();
        core->connected = true;
        if (!abandoned) static_cast<void>(::SetEvent(core->progress));
      }
      break;
    case INTERNET_STATUS_REQUEST_SENT:
      if (core->connected && !core->sent) {
        core->sentAt = TickCountMs();
        core->sent = true;
        if (!abandoned) static_cast<void>(::SetEvent(core->progress));
      }
      break;
    case INTERNET_STATUS_RESPONSE_RECEIVED:
      if (core->tunnel && core->newConnection && core->sendsOnConnection == 1 && !core->linesRestored && !abandoned) {
        RestoreLines(core);  // the proxy answered the CONNECT; the request proper follows
      }
      break;
    case INTERNET_STATUS_CLOSING_CONNECTION:
      (core->closingHandle ? core->closedWithHandle : core->closedDuringExchange) = true;
      break;
    default:
      break;
  }
}

void RunJob(RequestCore* core) {
  core->ok = TRUE;
  core->lastError = 0;
  switch (core->job) {
    case Job::kSend:
      // HttpSendRequestA takes the optional data as a non-const pointer but only reads it.
      core->ok = ::HttpSendRequestA(core->handle, core->lines.text.empty() ? nullptr : core->lines.text.c_str(),
                                    static_cast<DWORD>(core->lines.text.size()),
                                    core->hasBody ? core->body.data() : nullptr,
                                    core->hasBody ? static_cast<DWORD>(core->body.size()) : 0);
      break;
    case Job::kRead: {
      core->filled = 0;
      core->sawEnd = false;
      if (core->chunked) {
        // One read of the whole buffer: it returns when the buffer is full or the body is over, and only such a
        // read takes WinINet past the last chunk while the connection is still open (see the top of this file).
        DWORD got = 0;
        core->ok = ::InternetReadFile(core->handle, core->readBuffer.data(), core->readWanted, &got);
        if (got > 0) {
          core->lastRead = TickCountMs();
          core->filled = got;  // a read that fails may still have read bytes
        } else if (core->ok) {
          core->sawEnd = true;
        }
        break;
      }
      // InternetReadFile waits until its whole buffer is full, so each read asks for what is there.
      for (;;) {
        DWORD available = 0;
        core->ok = ::InternetQueryDataAvailable(core->handle, &available, 0, 0);
        if (!core->ok) break;
        DWORD filled = core->filled;
        DWORD room = core->readWanted - filled;
        DWORD ask = available == 0 || available > room ? room : available;
        DWORD got = 0;
        core->ok = ::InternetReadFile(core->handle, core->readBuffer.data() + filled, ask, &got);
        if (got > 0) {
          core->lastRead = TickCountMs();
          core->filled = filled + got;  // a read that fails may still have read bytes
        }
        if (!core->ok) break;
        if (got == 0) {
          core->sawEnd = true;
          break;
        }
        // Read on only while WinINet had a full buffer to give: the next query would otherwise wait.
        if (filled + got == core->readWanted || available < kWinInetBufferBytes) break;
      }
      break;
    }
    case Job::kCloseAndQuit:
      // Closing a request whose body was not read to its end makes WinINet read the rest (to keep the connection):
      // that happens here, never on the caller's thread.
      core->ok = ::InternetCloseHandle(core->handle);
      core->handle = nullptr;
      break;
    case Job::kNone:
    case Job::kQuit:
      break;
  }
  if (!core->ok) core->lastError = ::GetLastError();
}

DWORD WINAPI Worker(void* parameter) {
  auto* core = static_cast<RequestCore*>(parameter);
  HMODULE self = nullptr;
  // The reference taken for this thread before it started (see StartWorker), given back as the thread ends.
  static_cast<void>(::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                         reinterpret_cast<LPCWSTR>(&Worker), &self));
  for (;;) {
    if (::WaitForSingleObject(core->start, INFINITE) != WAIT_OBJECT_0 || core->job == Job::kQuit) break;
    RunJob(core);
    if (core->job == Job::kCloseAndQuit) break;
    // The caller either still waits (the job is handed back) or has given it up (the worker only cleans up).
    if (::InterlockedCompareExchange(&core->state, kIdle, kRunning) == kAbandoned) break;
    static_cast<void>(::SetEvent(core->done));
  }
  Release(core);
  if (self != nullptr) ::FreeLibraryAndExitThread(self, 0);
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------------
// Handles
// ---------------------------------------------------------------------------------------------------------------------
struct HttpSession {
  SharedHandle* handle = nullptr;
  HttpTimeouts timeouts;
  bool tunnelsHttps = false;
};

struct HttpConnection {
  SharedHandle* handle = nullptr;
  HttpSession* session = nullptr;
  std::string host;
  uint16_t port = 0;
};

struct HttpRequest {
  HttpConnection* connection = nullptr;
  RequestCore* core = nullptr;  // null once given up (the worker owns it then)
  bool workerStarted = false;
  std::string verb;
  std::string target;
  HttpRequestFlags flags;

  bool sent = false;
  bool responded = false;
  std::string rawHeaders;
  HttpAnswer answer;
  uint64_t bodyRead = 0;
  bool atEnd = false;  // the last read met the end of the body, after the bytes it handed back
  bool ended = false;  // the end was judged
  HttpError failure = HttpError::kNone;
};

namespace {

bool SetTimeouts(HINTERNET handle, const HttpTimeouts& timeouts) {
  DWORD connect = timeouts.connectMs;
  DWORD send = timeouts.sendMs;
  DWORD receive = timeouts.receiveMs > MAXDWORD - kWorkerGraceMs ? MAXDWORD : timeouts.receiveMs + kWorkerGraceMs;
  return ::InternetSetOptionA(handle, INTERNET_OPTION_CONNECT_TIMEOUT, &connect, sizeof connect) &&
         ::InternetSetOptionA(handle, INTERNET_OPTION_SEND_TIMEOUT, &send, sizeof send) &&
         ::InternetSetOptionA(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, &receive, sizeof receive);
}

HttpError StartWorker(HttpRequest& r) {
  RequestCore* core = r.core;
  HMODULE module = nullptr;
  // The worker keeps this module loaded while it runs: a call it gave up may return after the host unloaded us.
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&Worker), &module)) {
    return HttpError::kOther;
  }
  ::InterlockedIncrement(&core->references);
  HANDLE thread = ::CreateThread(nullptr, 0, &Worker, core, 0, nullptr);
  if (thread == nullptr) {
    ::InterlockedDecrement(&core->references);
    static_cast<void>(::FreeLibrary(module));
    return HttpError::kNoMemory;
  }
  static_cast<void>(::CloseHandle(thread));  // the thread runs on; nothing waits for it
  r.workerStarted = true;
  return HttpError::kNone;
}

// Gives the running job up, unless it has just finished: the worker cleans up after it, and the request keeps only
// its error. The bytes a read job had already collected are copied to `salvage` first (*salvaged of them). False
// when the job finished after all (its result stands).
bool Abandon(HttpRequest& r, void* salvage, std::size_t* salvaged) {
  RequestCore* core = r.core;
  {
    LockGuard guard(core->lock);
    if (::InterlockedCompareExchange(&core->state, kAbandoned, kRunning) != kRunning) return false;
    if (salvage != nullptr) {
      // The worker writes only past what it has counted as filled.
      DWORD filled = core->filled;
      std::memcpy(salvage, core->readBuffer.data(), filled);
      *salvaged = filled;
    }
    // Cancels the blocked call where WinINet honours that; under Wine the call runs on and the worker's reference
    // keeps the handle's object alive until it returns. Its connection stays held until the worker ends.
    static_cast<void>(::InternetCloseHandle(core->handle));
    core->handle = nullptr;
  }
  r.core = nullptr;
  Release(core);
  return true;
}

// Runs the job on the worker and waits for it, for its phase's timeout and the deadline at most: for a send the
// phases come from the marks of the status callback, for a read the timeout counts from its last bytes. A read job
// given up hands back the bytes it had (see Abandon).
HttpError RunOnWorker(HttpRequest& r, Job job, HttpDeadline deadline, void* salvage = nullptr,
                      std::size_t* salvaged = nullptr) {
  RequestCore* core = r.core;
  if (!r.workerStarted) {
    HttpError started = StartWorker(r);
    if (started != HttpError::kNone) return started;
  }
  const HttpTimeouts& timeouts = r.connection->session->timeouts;
  core->job = job;
  ::InterlockedExchange(&core->state, kRunning);
  uint32_t began = TickCountMs();
  core->lastRead = began;
  if (!::SetEvent(core->start)) {
    ::InterlockedExchange(&core->state, kIdle);
    return HttpError::kOther;
  }
  HANDLE waits[2] = {core->done, core->progress};
  for (;;) {
    uint32_t now = TickCountMs();
    int64_t left = Remaining(deadline);
    HttpError ending = HttpError::kDeadline;
    int64_t phase = 0;
    if (job == Job::kRead && core->chunked) {
      phase = INT32_MAX;
    } else if (job == Job::kRead) {
      phase = static_cast<int64_t>(timeouts.receiveMs) - (now - core->lastRead.load());
    } else if (!core->connected) {
      phase = static_cast<int64_t>(timeouts.connectMs) - (now - began);
    } else if (!core->sent) {
      phase = INT32_MAX;  // sending: WinINet's own send timeout applies
    } else {
      phase = static_cast<int64_t>(timeouts.receiveMs) - (now - core->sentAt.load());
    }
    if (phase < left) {
      left = phase;
      ending = HttpError::kTimeout;
    }
    DWORD wait = left <= 0 ? 0 : static_cast<DWORD>(left);
    DWORD woke = ::WaitForMultipleObjects(2, waits, FALSE, wait);
    if (woke == WAIT_OBJECT_0) return HttpError::kNone;
    if (woke == WAIT_OBJECT_0 + 1) continue;  // a phase changed: measure again
    if (woke != WAIT_TIMEOUT) return HttpError::kOther;
    if (Abandon(r, salvage, salvaged)) return ending;
    // The job finished just as the wait ran out: its result stands.
    if (::WaitForSingleObject(core->done, INFINITE) != WAIT_OBJECT_0) return HttpError::kOther;
    return HttpError::kNone;
  }
}

// Closes the request handle at the end of a chunked body and tells whether the body was complete (see the top).
bool ChunkedBodyWasComplete(HttpRequest& r) {
  RequestCore* core = r.core;
  LockGuard guard(core->lock);
  core->closingHandle = true;
  static_cast<void>(::InternetCloseHandle(core->handle));  // the body is over; nothing is left to read
  core->handle = nullptr;
  return core->closedDuringExchange || !core->closedWithHandle;
}

Text QueryRawHeaders(HINTERNET handle, HttpError* error) {
  *error = HttpError::kNone;
  try {
    std::string buffer(5000, '\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
      DWORD length = static_cast<DWORD>(buffer.size());
      if (::HttpQueryInfoA(handle, HTTP_QUERY_RAW_HEADERS_CRLF, buffer.data(), &length, nullptr)) {
        return Text(std::string_view(buffer.data(), length));
      }
      // A text longer than the buffer fails with ERROR_INSUFFICIENT_BUFFER and reports the size it needs.
      DWORD code = ::GetLastError();
      if (code != ERROR_INSUFFICIENT_BUFFER || length <= buffer.size()) {
        *error = FromError(code);
        return Text();
      }
      if (length > kMaxAnswerHeaderBytes + 1) {
        *error = HttpError::kProtocol;  // not fetched: the head is larger than any answer taken
        return Text();
      }
      buffer.assign(length, '\0');
    }
  } catch (const std::bad_alloc&) {
    *error = HttpError::kNoMemory;
    return Text();
  }
  *error = HttpError::kOther;
  return Text();
}

}  // namespace

HttpSession* HttpOpenSession(std::string_view agent, std::string_view proxyList,
                             const HttpTimeouts& timeouts) noexcept {
  auto* session = new (std::nothrow) HttpSession;
  if (session == nullptr) return nullptr;
  session->timeouts = timeouts;
  session->handle = new (std::nothrow) SharedHandle;
  HINTERNET handle = nullptr;
  if (session->handle != nullptr) {
    try {
      std::string agentText(agent);
      std::string proxyText(proxyList);
      session->tunnelsHttps = TunnelsHttps(proxyText);
      handle = proxyText.empty()
                   ? ::InternetOpenA(agentText.c_str(), INTERNET_OPEN_TYPE_DIRECT, "", "", 0)
                   : ::InternetOpenA(agentText.c_str(), INTERNET_OPEN_TYPE_PROXY, proxyText.c_str(), "", 0);
    } catch (const std::bad_alloc&) {
      handle = nullptr;
    }
    session->handle->handle = handle;
  }
  bool ready = handle != nullptr && SetTimeouts(handle, timeouts) &&
               ::InternetSetStatusCallbackA(handle, &OnStatus) != INTERNET_INVALID_STATUS_CALLBACK;
  if (!ready) {
    if (session->handle != nullptr) Release(session->handle);
    delete session;
    return nullptr;
  }
  return session;
}

HttpConnection* HttpConnect(HttpSession* session, std::string_view host, uint16_t port) noexcept {
  if (session == nullptr || host.empty()) return nullptr;
  auto* connection = new (std::nothrow) HttpConnection;
  if (connection == nullptr) return nullptr;
  connection->session = session;
  connection->port = port;
  HINTERNET handle = nullptr;
  try {
    connection->host = std::string(host);
    connection->handle = new SharedHandle;
    handle = ::InternetConnectA(session->handle->handle, connection->host.c_str(), port, "", "",
                                INTERNET_SERVICE_HTTP, 0, 0);
  } catch (const std::bad_alloc&) {
    handle = nullptr;
  }
  if (handle == nullptr) {
    delete connection->handle;
    delete connection;
    return nullptr;
  }
  connection->handle->handle = handle;
  connection->handle->parent = session->handle;
  Hold(session->handle);
  return connection;
}

HttpRequest* HttpOpenRequest(HttpConnection* connection, std::string_view verb, std::string_view target,
                             HttpRequestFlags flags) noexcept {
  if (connection == nullptr || verb.empty()) return nullptr;
  auto* request = new (std::nothrow) HttpRequest;
  if (request == nullptr) return nullptr;
  auto* core = new (std::nothrow) RequestCore;
  if (core == nullptr) {
    delete request;
    return nullptr;
  }
  request->connection = connection;
  request->core = core;
  request->flags = flags;
  DWORD requestFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NEED_FILE | INTERNET_FLAG_NO_AUTO_REDIRECT |
                       INTERNET_FLAG_NO_COOKIES;
  requestFlags |= flags.secure ? INTERNET_FLAG_SECURE : INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS;
  try {
    request->verb = std::string(verb);
    request->target = std::string(target);
    std::string encoded = EncodeRequestTarget(target);
    core->start = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    core->done = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    core->progress = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (core->start != nullptr && core->done != nullptr && core->progress != nullptr) {
      core->handle = ::HttpOpenRequestA(connection->handle->handle, request->verb.c_str(), encoded.c_str(),
                                        "HTTP/1.1", "", nullptr, requestFlags, reinterpret_cast<DWORD_PTR>(core));
    }
  } catch (const std::bad_alloc&) {
    core->handle = nullptr;
  }
  if (core->handle == nullptr || !SetTimeouts(core->handle, connection->session->timeouts)) {
    if (core->handle != nullptr) static_cast<void>(::InternetCloseHandle(core->handle));
    Release(core);
    delete request;
    return nullptr;
  }
  core->connection = connection->handle;
  Hold(core->connection);
  return request;
}

HttpError HttpSend(HttpRequest* request, std::string_view headers, const void* body, std::size_t n,
                   HttpDeadline deadline) noexcept {
  if (request == nullptr || request->sent || request->core == nullptr) return HttpError::kInvalidArgument;
  if (headers.size() > MAXDWORD || n > MAXDWORD) return HttpError::kInvalidArgument;
  HttpRequest& r = *request;
  r.sent = true;
  HttpConnection& connection = *r.connection;
  if (!IsPlainHost(connection.host)) return r.failure = HttpError::kInvalidArgument;
  if (Remaining(deadline) <= 0) return r.failure = HttpError::kDeadline;
  RequestCore* core = r.core;
  try {
    std::string stored =
        r.flags.noCookies ? std::string() : detail::StoredCookiesForRequest(connection.host, r.target, r.flags.secure);
    core->lines = SplitCallerLines(headers, stored);
    uint16_t port = connection.port != 0 ? connection.port : (r.flags.secure ? 443 : 80);
    core->authorityHost = "Host: " + connection.host + ":" + std::to_string(port);
  } catch (const std::bad_alloc&) {
    return r.failure = HttpError::kNoMemory;
  }
  if (!core->lines.host.empty() &&
      !::HttpAddRequestHeadersA(core->handle, core->lines.host.c_str(), static_cast<DWORD>(core->lines.host.size()),
                                HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE)) {
    return r.failure = FromError(::GetLastError());
  }
  core->tunnel = r.flags.secure && connection.session->tunnelsHttps;
  core->hasBody = r.verb != "GET" && body != nullptr;
  try {
    if (core->hasBody) core->body.assign(static_cast<const char*>(body), n);
  } catch (const std::bad_alloc&) {
    return r.failure = HttpError::kNoMemory;
  }

  HttpError waited = RunOnWorker(r, Job::kSend, deadline);
  if (waited != HttpError::kNone) return r.failure = waited;
  if (!core->ok) return r.failure = FromError(core->lastError);
  if (core->tunnel && core->newConnection && core->sendsOnConnection < 2) return r.failure = HttpError::kProxy;
  core->closedDuringExchange = false;  // from here on it tells about the body's connection

  HttpError queried = HttpError::kNone;
  Text raw = QueryRawHeaders(core->handle, &queried);
  if (queried != HttpError::kNone) return r.failure = queried;
  if (raw.view().find_first_not_of("\r\n") == std::string_view::npos) {
    return r.failure = HttpError::kConnectionLost;  // closed before a first line was complete
  }
  HttpError judged = JudgeAnswerHead(raw.view(), r.verb, &r.answer);
  if (judged != HttpError::kNone) {
    r.answer = HttpAnswer();
    return r.failure = judged;
  }
  try {
    r.rawHeaders = std::string(raw.view());
    if (!r.flags.noCookies) detail::StoreAnswerCookies(r.rawHeaders, connection.host, r.target);
  } catch (const std::bad_alloc&) {
    return r.failure = HttpError::kNoMemory;
  }
  r.responded = true;
  return HttpError::kNone;
}

HttpAnswer HttpAnswerOf(HttpRequest* request) noexcept {
  return request != nullptr && request->responded ? request->answer : HttpAnswer();
}

HttpError HttpRead(HttpRequest* request, void* buffer, std::size_t capacity, std::size_t* got,
                   HttpDeadline deadline) noexcept {
  if (got != nullptr) *got = 0;
  if (request == nullptr || got == nullptr || (buffer == nullptr && capacity > 0)) return HttpError::kInvalidArgument;
  HttpRequest& r = *request;
  if (r.failure != HttpError::kNone) return r.failure;
  if (!r.responded) return HttpError::kInvalidArgument;
  if (r.ended || capacity == 0) return HttpError::kNone;
  if (!r.atEnd) {
    if (Remaining(deadline) <= 0) return r.failure = HttpError::kDeadline;
    RequestCore* core = r.core;
    core->readWanted = capacity < kWorkerReadBytes ? static_cast<DWORD>(capacity) : kWorkerReadBytes;
    core->chunked = r.answer.chunked;
    try {
      if (core->readBuffer.size() < core->readWanted) core->readBuffer.resize(kWorkerReadBytes);
    } catch (const std::bad_alloc&) {
      return r.failure = HttpError::kNoMemory;
    }
    std::size_t salvaged = 0;
    HttpError waited = RunOnWorker(r, Job::kRead, deadline, buffer, &salvaged);
    if (waited != HttpError::kNone) {
      // Given up: the bytes the job had collected come now, the error with the next read.
      r.failure = waited;
      r.bodyRead += salvaged;
      *got = salvaged;
      return salvaged > 0 ? HttpError::kNone : waited;
    }
    DWORD filled = core->filled;
    if (filled > 0) std::memcpy(buffer, core->readBuffer.data(), filled);
    r.bodyRead += filled;
    *got = filled;
    if (!core->ok) {
      r.failure = FromError(core->lastError);
      return filled > 0 ? HttpError::kNone : r.failure;
    }
    r.atEnd = core->sawEnd;
    if (filled > 0) return HttpError::kNone;
  }
  // The end, as WinINet sees it; whether the body was whole is judged here.
  r.ended = true;
  if (r.answer.lengthKnown && r.bodyRead < r.answer.length) return r.failure = HttpError::kConnectionLost;
  if (r.answer.chunked && !ChunkedBodyWasComplete(r)) return r.failure = HttpError::kConnectionLost;
  return HttpError::kNone;
}

Text HttpRawHeaders(HttpRequest* request) noexcept {
  if (request == nullptr || !request->responded) return Text();
  return Text(request->rawHeaders);
}

void HttpClose(HttpRequest* request) noexcept {
  if (request == nullptr) return;
  if (RequestCore* core = request->core) {
    if (request->workerStarted && core->handle != nullptr && !request->ended) {
      // A body not read to its end: WinINet reads the rest as the handle closes, so the worker closes it.
      core->job = Job::kCloseAndQuit;
    } else {
      // A close that fails leaves nothing the caller could do; the handle is gone either way.
      if (core->handle != nullptr) static_cast<void>(::InternetCloseHandle(core->handle));
      core->handle = nullptr;
      core->job = Job::kQuit;
    }
    if (request->workerStarted) static_cast<void>(::SetEvent(core->start));  // the worker ends, letting go of the core
    Release(core);
  }
  delete request;
}

void HttpClose(HttpConnection* connection) noexcept {
  if (connection == nullptr) return;
  Release(connection->handle);
  delete connection;
}

void HttpClose(HttpSession* session) noexcept {
  if (session == nullptr) return;
  Release(session->handle);
  delete session;
}

void HttpPrepareBodyBlock(void*, std::size_t) noexcept {}

bool HttpTrustCertificateAuthority(std::string_view pemPath) noexcept {
  Bytes pem;
  if (!ReadWholeFile(pemPath, &pem) || pem.size() > MAXDWORD) return false;
  const char* text = reinterpret_cast<const char*>(pem.data());
  DWORD derLength = 0;
  if (!::CryptStringToBinaryA(text, static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, nullptr, &derLength,
                              nullptr, nullptr)) {
    return false;
  }
  try {
    std::string der(derLength, '\0');
    if (!::CryptStringToBinaryA(text, static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                                reinterpret_cast<BYTE*>(der.data()), &derLength, nullptr, nullptr)) {
      return false;
    }
    HCERTSTORE store = ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    if (store == nullptr) return false;
    BOOL added = ::CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                                    derLength, CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    BOOL closed = ::CertCloseStore(store, 0);
    return added && closed;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace xt::platform
