// The fixture of the HostApi tests: a fake host, a catalogue, a HostApi bound to both, and a check that no host
// call left the stack pointer where a stdcall callee must not.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "hostapi/api_catalogue.h"
#include "hostapi/host_api.h"
#include "hostapi/host_call.h"
#include "tests/hostapi/fake_host.h"

namespace xt::test {

// Wire types of the fake host's functions.
using T = const char*;
using P = void*;
using I = int32_t;
using L = int64_t;
using D = double;

class HostApiTest : public ::testing::Test {
 protected:
  HostApiTest() { catalogue.Build(); }

  void Bind(const std::string& pluginKey = "plugin-key") {
    api.Init(xt::hostapi::ApiDescription(host.Description()), xt::hostapi::PluginKey(pluginKey));
  }

  void TearDown() override {
    EXPECT_EQ(hostapi::StackImbalanceCount(), imbalancesBefore_ + expectedImbalances_)
        << "last imbalance " << hostapi::LastStackImbalance() << " bytes";
  }

  // A test that provokes imbalances on purpose says how many.
  void ExpectImbalances(uint64_t count) { expectedImbalances_ = count; }

  FakeHost host;
  hostapi::ApiCatalogue catalogue;
  hostapi::HostApi api{&catalogue};

 private:
  uint64_t imbalancesBefore_ = hostapi::StackImbalanceCount();
  uint64_t expectedImbalances_ = 0;
};

// The one call recorded for a name (a failure when there is not exactly one).
inline WireCall OnlyCall(const FakeHost& host, const std::string& apiName) {
  std::vector<WireCall> calls = host.CallsOf(apiName);
  EXPECT_EQ(calls.size(), 1u) << apiName;
  return calls.empty() ? WireCall{} : calls.front();
}

// A wire call's argument kinds after the PluginKey, e.g. "LLTI".
inline std::string KindsOf(const WireCall& call) {
  std::string kinds;
  for (std::size_t k = 1; k < call.arguments.size(); ++k) kinds += call.arguments[k].kind;
  return kinds;
}

}  // namespace xt::test
