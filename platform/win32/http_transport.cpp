// The HTTP transport on WinINet (see platform/http_transport.h).
//
// The A calls are used on purpose: they carry the code page 936 bytes of hosts, targets and header lines through
// unchanged (WinINet converts them with the ANSI code page and back), where the W calls would need a conversion that
// cannot hold every byte. Every request carries INTERNET_FLAG_NO_AUTO_REDIRECT: redirects are http/'s business.
#include "platform/http_transport.h"

#include <windows.h>
#include <wincrypt.h>
#include <wininet.h>

// <wininet.h> maps the name HttpOpenRequest to HttpOpenRequestW; here it is ours (the A call is used by its own name).
#undef HttpOpenRequest

#include <new>
#include <string>

#include "platform/files.h"

namespace xt::platform {

namespace {

// ---------------------------------------------------------------------------------------------------------------------
// Errors: every GetLastError after a failed WinINet call becomes an HttpError here and nowhere else
// ---------------------------------------------------------------------------------------------------------------------
HttpError FromLastError() {
  DWORD code = ::GetLastError();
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
    case WSAECONNRESET:  // Wine's WinINet hands the socket's own error through
    case WSAECONNABORTED:
      return HttpError::kConnectionLost;
    case ERROR_HTTP_INVALID_SERVER_RESPONSE:
    case ERROR_HTTP_INVALID_HEADER:
      return HttpError::kProtocol;
    default:
      return HttpError::kOther;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------------
// Handles
// ---------------------------------------------------------------------------------------------------------------------
struct HttpSession {
  HINTERNET handle = nullptr;
};

struct HttpConnection {
  HINTERNET handle = nullptr;
};

struct HttpRequest {
  HINTERNET handle = nullptr;
  bool sent = false;
  bool responded = false;
};

HttpSession* HttpOpenSession(std::string_view agent, std::string_view proxyList) noexcept {
  auto* session = new (std::nothrow) HttpSession;
  if (session == nullptr) return nullptr;
  try {
    std::string agentText(agent);
    std::string proxyText(proxyList);
    // No timeouts are set: WinINet's defaults apply.
    session->handle = proxyText.empty()
                          ? ::InternetOpenA(agentText.c_str(), INTERNET_OPEN_TYPE_DIRECT, "", "", 0)
                          : ::InternetOpenA(agentText.c_str(), INTERNET_OPEN_TYPE_PROXY, proxyText.c_str(), "", 0);
  } catch (const std::bad_alloc&) {
    session->handle = nullptr;
  }
  if (session->handle == nullptr) {
    delete session;
    return nullptr;
  }
  return session;
}

HttpConnection* HttpConnect(HttpSession* session, std::string_view host, uint16_t port) noexcept {
  if (session == nullptr || host.empty()) return nullptr;
  auto* connection = new (std::nothrow) HttpConnection;
  if (connection == nullptr) return nullptr;
  try {
    std::string hostText(host);
    connection->handle =
        ::InternetConnectA(session->handle, hostText.c_str(), port, "", "", INTERNET_SERVICE_HTTP, 0, 0);
  } catch (const std::bad_alloc&) {
    connection->handle = nullptr;
  }
  if (connection->handle == nullptr) {
    delete connection;
    return nullptr;
  }
  return connection;
}

HttpRequest* HttpOpenRequest(HttpConnection* connection, std::string_view verb, std::string_view target,
                             HttpRequestFlags flags) noexcept {
  if (connection == nullptr || verb.empty()) return nullptr;
  auto* request = new (std::nothrow) HttpRequest;
  if (request == nullptr) return nullptr;
  DWORD requestFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NEED_FILE | INTERNET_FLAG_NO_AUTO_REDIRECT;
  if (flags.noCookies) requestFlags |= INTERNET_FLAG_NO_COOKIES;
  requestFlags |= flags.secure ? INTERNET_FLAG_SECURE : INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS;
  try {
    std::string verbText(verb);
    std::string targetText(target);
    request->handle = ::HttpOpenRequestA(connection->handle, verbText.c_str(), targetText.c_str(), "HTTP/1.1", "",
                                         nullptr, requestFlags, 0);
  } catch (const std::bad_alloc&) {
    request->handle = nullptr;
  }
  if (request->handle == nullptr) {
    delete request;
    return nullptr;
  }
  return request;
}

HttpError HttpSend(HttpRequest* request, std::string_view headers, const void* body, std::size_t n) noexcept {
  if (request == nullptr || request->sent) return HttpError::kInvalidArgument;
  if (headers.size() > MAXDWORD || n > MAXDWORD) return HttpError::kInvalidArgument;
  request->sent = true;
  // HttpSendRequestA takes the optional data as a non-const pointer but only reads it.
  void* optional = const_cast<void*>(body);
  BOOL sent = ::HttpSendRequestA(request->handle, headers.empty() ? nullptr : headers.data(),
                                 static_cast<DWORD>(headers.size()), optional, static_cast<DWORD>(body ? n : 0));
  if (!sent) return FromLastError();
  request->responded = true;
  return HttpError::kNone;
}

HttpError HttpRead(HttpRequest* request, void* buffer, std::size_t capacity, std::size_t* got) noexcept {
  if (got != nullptr) *got = 0;
  if (request == nullptr || got == nullptr || (buffer == nullptr && capacity > 0)) return HttpError::kInvalidArgument;
  if (!request->responded) return HttpError::kInvalidArgument;
  DWORD read = 0;
  DWORD ask = capacity > MAXDWORD ? MAXDWORD : static_cast<DWORD>(capacity);
  if (!::InternetReadFile(request->handle, buffer, ask, &read)) return FromLastError();
  *got = read;
  return HttpError::kNone;
}

Text HttpRawHeaders(HttpRequest* request) noexcept {
  // Without an answer Wine still returns the text "\r\n"; there are no headers to return.
  if (request == nullptr || !request->responded) return Text();
  try {
    std::string buffer(5000, '\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
      DWORD length = static_cast<DWORD>(buffer.size());
      if (::HttpQueryInfoA(request->handle, HTTP_QUERY_RAW_HEADERS_CRLF, buffer.data(), &length, nullptr)) {
        return Text(std::string_view(buffer.data(), length));
      }
      // A text longer than the buffer fails with ERROR_INSUFFICIENT_BUFFER and reports the size it needs.
      if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || length <= buffer.size()) return Text();
      buffer.assign(length, '\0');
    }
  } catch (const std::bad_alloc&) {
  }
  return Text();
}

void HttpClose(HttpRequest* request) noexcept {
  if (request == nullptr) return;
  // A close that fails leaves nothing the caller could do; the handle is gone either way.
  static_cast<void>(::InternetCloseHandle(request->handle));
  delete request;
}

void HttpClose(HttpConnection* connection) noexcept {
  if (connection == nullptr) return;
  static_cast<void>(::InternetCloseHandle(connection->handle));
  delete connection;
}

void HttpClose(HttpSession* session) noexcept {
  if (session == nullptr) return;
  static_cast<void>(::InternetCloseHandle(session->handle));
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
