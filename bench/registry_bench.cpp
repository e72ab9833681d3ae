// The registry file store: a read (which checks the file for outside edits first) and a
// write (the whole file rewritten with fsync and rename), with a settings-sized registry.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/base/paths.h"
#include "platform/registry/registry.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr const wchar_t* kSettingsKey = L"Software\\Vellinghast\\ZAdezAzuded\\Settings";

class RegistryHome {
public:
    explicit RegistryHome(int values) {
        platform::SetDataHome(home_.path());
        for (int i = 0; i < values; ++i) {
            RegistrySetDWORD(HKEY_CURRENT_USER, kSettingsKey, (L"V" + std::to_wstring(i)).c_str(),
                             static_cast<DWORD>(i));
        }
    }
    ~RegistryHome() { platform::SetDataHome(""); }

private:
    tqtest::TempFolder home_;
};

void BM_RegistryGetDWORD(benchmark::State& state) {
    RegistryHome home(static_cast<int>(state.range(0)));
    DWORD value = 0;
    for (auto _ : state) {
        RegistryGetDWORD(HKEY_CURRENT_USER, kSettingsKey, L"V1", &value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_RegistryGetDWORD)->Arg(20)->Arg(200);

void BM_RegistrySetDWORD(benchmark::State& state) {
    RegistryHome home(static_cast<int>(state.range(0)));
    DWORD next = 0;
    for (auto _ : state) {
        RegistrySetDWORD(HKEY_CURRENT_USER, kSettingsKey, L"FontSize", ++next);
    }
}
BENCHMARK(BM_RegistrySetDWORD)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
