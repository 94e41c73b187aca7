// The correct forms of every misuse in this folder: this case must compile, so that the others fail for their
// misuse and not for their setup.
#include <string>

#include "kit/format.h"
#include "kit/log.h"
#include "platform/text.h"

void Use(xt::kit::Log& log, const xt::Text& name, std::u16string_view wide) {
  xt::Text line = xt::kit::Format(u"{} 掷出 {}，共 {} 点 {{}}", name, wide, 12);
  log.Write(u"{} {} {} {}", 1.5, true, xt::kit::Utf8{"utf-8"}, std::string("bytes"));
  log.Write(u"no arguments");
  static_cast<void>(line);
}
