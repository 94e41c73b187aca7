// URL pieces: the host, the port and the object WebRequest connects with, and how a Location is resolved.
#include <gtest/gtest.h>

#include <string>

#include "http/url.h"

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

}  // namespace
