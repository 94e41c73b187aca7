// URL pieces: the host, the port and the object WebRequest connects with, and how a Location is resolved.
#include <gtest/gtest.h>

#include <string>

#include "http/url.h"
#include "http/url_encoding.h"

namespace {

using namespace xt::http;

TEST(Url, HostPortObject) {
  struct Case {
    std::string url, host, hostWithPort;
    int32_t port;
    std::string object;
  } cases[] = {
      {"https://Img.Example.COM:8443/A/b?c", "img.example.com", "img.example.com:8443", 8443, "/A/b?c"},
      {"img.example.com", "img.example.com", "img.example.com", 80, "/"},          // a bare host name
      {"http://example.com", "example.com", "example.com", 80, "/"},
      {"http://example.com/", "example.com", "example.com", 80, "/"},
      {"https://example.com", "example.com", "example.com", 443, "/"},
      {"HTTPS://example.com/x", "example.com", "example.com", 443, "/x"},
      {"http://example.com:8080", "example.com", "example.com:8080", 8080, "/"},
      {"http://example.com:", "example.com", "example.com:", 0, "/"},              // no digits: 0
      {"http://example.com:12ab/", "example.com", "example.com:12ab", 12, "/"},    // leading digits
      // The host ends at the first "/", "?" or "#"; the query stays with the object.
      {"http://example.com?q=1", "example.com", "example.com", 80, "/?q=1"},
      {"http://example.com#top", "example.com", "example.com", 80, "/#top"},
      {"http://h/a", "h", "h", 80, "/a"},                                          // never "//h/a"
      // A URL in the query does not move the host, and "http://" inside is not the scheme.
      {"img.example.com/a?u=http://evil.test/b", "img.example.com", "img.example.com", 80, "/a?u=http://evil.test/b"},
      {"http://a.test/x?u=https://b.test:99/", "a.test", "a.test", 80, "/x?u=https://b.test:99/"},
      // A host that merely begins with "https" is not a secure URL.
      {"httpsite.example/x", "httpsite.example", "httpsite.example", 80, "/x"},
      {"http://[::1]:8080/x", "[::1]", "[::1]:8080", 8080, "/x"},
      {"http://[::1]/x", "[::1]", "[::1]", 80, "/x"},
      {"http://example.com:99999/", "example.com", "example.com:99999", 99999, "/"},  // WebRequest refuses it
      {"", "", "", 80, "/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UrlHost(c.url).view(), c.host) << c.url;
    EXPECT_EQ(UrlHost(c.url, true).view(), c.hostWithPort) << c.url;
    EXPECT_EQ(UrlPort(c.url), c.port) << c.url;
    EXPECT_EQ(UrlObject(c.url).view(), c.object) << c.url;
  }
}

TEST(Url, ResolveReference) {
  struct Case {
    std::string base, reference, expected;
  } cases[] = {
      {"http://a.test/x/y?q", "http://b.test/z", "http://b.test/z"},
      {"http://a.test/x/y?q", "HTTPS://b.test/z", "HTTPS://b.test/z"},
      {"http://a.test/x/y?q", "//b.test/z", "http://b.test/z"},
      {"https://a.test/x/y?q", "//b.test/z", "https://b.test/z"},
      {"http://a.test:81/x/y?q", "/z?r", "http://a.test:81/z?r"},
      {"http://a.test/x/y?q", "z", "http://a.test/x/z"},
      {"http://a.test/x/y?q", "../z", "http://a.test/z"},
      {"http://a.test/x/y?q", "./z/../w", "http://a.test/x/w"},
      {"http://a.test/x/y?q", "?r", "http://a.test/x/y?r"},
      {"http://a.test/x/y?q", "z#frag", "http://a.test/x/z"},
      {"http://a.test", "z", "http://a.test/z"},
      {"http://a.test/x", " /z ", "http://a.test/z"},
      {"http://a.test/x", "ftp://b.test/z", ""},        // only http and https are followed
      {"http://a.test/x", "file:///etc/passwd", ""},
      {"http://a.test/x", "javascript:alert(1)", ""},
      {"http://a.test/x", "a:b/c", ""},
      {"http://a.test/x", "/a:b", "http://a.test/a:b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolveUrlReference(c.base, c.reference).view(), c.expected) << c.base << " + " << c.reference;
  }
}

TEST(Url, ParseUrl) {
  using xt::platform::HttpError;
  struct Case {
    std::string url;
    bool secure;
    std::string host;
    uint16_t port;
    std::string target, fragment;
  } cases[] = {
      {"https://Img.Example.COM:8443/A/b?c", true, "img.example.com", 8443, "/A/b?c", ""},
      {"img.example.com", false, "img.example.com", 80, "/", ""},
      {"HTTP://a.test", false, "a.test", 80, "/", ""},
      {"hTTpS://a.test/x", true, "a.test", 443, "/x", ""},
      {"example.com:8080/a.png", false, "example.com", 8080, "/a.png", ""},  // host and port
      {"localhost:8080", false, "localhost", 8080, "/", ""},
      {"http://a.test:/x", false, "a.test", 80, "/x", ""},        // an empty port: the default
      {"http://a.test?q=1", false, "a.test", 80, "/?q=1", ""},
      // The fragment is kept apart and never sent.
      {"http://a.test/p#frag", false, "a.test", 80, "/p", "frag"},
      {"http://a.test/p?a=1#f#g", false, "a.test", 80, "/p?a=1", "f#g"},
      {"http://a.test#top", false, "a.test", 80, "/", "top"},
      // A URL in the query does not move the host.
      {"a.test/x?u=http://b.test:99/@c", false, "a.test", 80, "/x?u=http://b.test:99/@c", ""},
      {"http://[::1]:8080/x", false, "[::1]", 8080, "/x", ""},
  };
  for (const Case& c : cases) {
    ParsedUrl url;
    HttpError error = ParseUrl(c.url, &url);
    ASSERT_EQ(error, HttpError::kNone) << c.url << ": " << xt::platform::HttpErrorName(error);
    EXPECT_EQ(url.secure, c.secure) << c.url;
    EXPECT_EQ(url.host, c.host) << c.url;
    EXPECT_EQ(url.port, c.port) << c.url;
    EXPECT_EQ(url.target, c.target) << c.url;
    EXPECT_EQ(url.fragment, c.fragment) << c.url;
  }

  struct Refusal {
    std::string url;
    HttpError error;
  } refusals[] = {
      // Other schemes, before anything is sent.
      {"ftp://127.0.0.1:21/x", HttpError::kUnsupportedScheme},
      {"file:///etc/passwd", HttpError::kUnsupportedScheme},
      {"FILE://c:/x", HttpError::kUnsupportedScheme},
      {"javascript:alert(1)", HttpError::kUnsupportedScheme},
      {"mailto:a@b.test", HttpError::kUnsupportedScheme},
      {"data:image/png;base64,AAAA", HttpError::kUnsupportedScheme},
      // User information is refused, never read as a host or a port.
      {"http://127.0.0.1:8080@198.51.100.7/", HttpError::kInvalidUrl},
      {"http://user:secret@a.test/", HttpError::kInvalidUrl},
      {"a.test@b.test/x", HttpError::kInvalidUrl},
      // Ports and hosts that name nothing to connect to.
      {"http://a.test:99999/", HttpError::kInvalidUrl},
      {"http://a.test:0/", HttpError::kInvalidUrl},
      {"http://a.test:12ab/", HttpError::kInvalidUrl},
      {"http://a.test:-1/", HttpError::kInvalidUrl},
      {"", HttpError::kInvalidUrl},
      {"http://", HttpError::kInvalidUrl},
      {"http:/a.test/x", HttpError::kInvalidUrl},
      {"http://a b/x", HttpError::kInvalidUrl},
      {"http://a\\b/x", HttpError::kInvalidUrl},
  };
  for (const Refusal& c : refusals) {
    ParsedUrl url;
    HttpError error = ParseUrl(c.url, &url);
    EXPECT_EQ(error, c.error) << c.url << ": " << xt::platform::HttpErrorName(error);
  }

  ParsedUrl url;
  ASSERT_EQ(ParseUrl("HTTPS://A.test:443/x?y#z", &url), HttpError::kNone);
  EXPECT_EQ(UrlText(url), "https://a.test/x?y");
  ASSERT_EQ(ParseUrl("a.test:8080", &url), HttpError::kNone);
  EXPECT_EQ(UrlText(url), "http://a.test:8080/");
}

TEST(Url, PercentEncoding) {
  struct Case {
    std::string text, query, segment;
  } cases[] = {
      {"abcXYZ019-._~", "abcXYZ019-._~", "abcXYZ019-._~"},
      {"a b", "a%20b", "a%20b"},
      {"a&b=c+d#e", "a%26b%3Dc%2Bd%23e", "a&b=c+d%23e"},
      {"x/y?z", "x%2Fy%3Fz", "x%2Fy%3Fz"},
      {"100%", "100%25", "100%25"},
      {"!$'()*,;:@", "%21%24%27%28%29%2A%2C%3B%3A%40", "!$'()*,;:@"},
      {"\xd0\xc7\xcc\xc7", "%D0%C7%CC%C7", "%D0%C7%CC%C7"},  // code page 936 bytes, each as it is
      {std::string("\0\x7f\x80", 3), "%00%7F%80", "%00%7F%80"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PercentEncodeQueryComponent(c.text).view(), c.query) << c.text;
    EXPECT_EQ(PercentEncodePathSegment(c.text).view(), c.segment) << c.text;
  }
}

}  // namespace
