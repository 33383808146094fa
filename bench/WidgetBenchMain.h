#pragma once
// The main of the benchmarks that need widgets: headless unless told otherwise, one
// application, and `beforeExit` to free what the benchmarks kept (widgets go before the
// application does).
#include <QApplication>
#include <benchmark/benchmark.h>
#include <functional>

inline int RunWidgetBenchmarks(int argc, char** argv,
                               const std::function<void()>& beforeExit = {}) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (beforeExit)
        beforeExit();
    return 0;
}
