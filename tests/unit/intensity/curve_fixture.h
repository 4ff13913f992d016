// Shared helpers of the curve tests: a fixture that captures the log and starts
// from an empty curve registry, and quoting of messages for death-test patterns.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/log.h"
#include "intensity/curves.h"
#include "tests/unit/support/process.h"

// The text as a POSIX extended regular expression that matches it literally.
inline std::string Quoted(const std::string& text)
{
    std::string out;
    for (char ch : text) {
        if (std::string("\\^$.|?*+()[]{}").find(ch) != std::string::npos) out += '\\';
        out += ch;
    }
    return out;
}

class CurveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        IntFreeAll();
        GedDataReady = 0;
        logPath_ = dir_.file("log.txt");
        LogFile = std::fopen(logPath_.c_str(), "w");
    }
    void TearDown() override
    {
        IntFreeAll();
        if (LogFile) std::fclose(LogFile);
        LogFile = nullptr;
    }
    std::string Logged()
    {
        std::fflush(LogFile);
        return ReadFile(logPath_);
    }
    // Writes an input file holding the field between <D> and </D>; returns its path.
    std::string Input(const std::string& field)
    {
        std::string path = dir_.file("input.inp");
        WriteFile(path, "STOP\n<D>\n" + field + "</D>\n");
        return path;
    }
    GedCurve& Curve(int cat, int curve)
    {
        GedCurve* c = CurveFind(cat, curve);
        EXPECT_NE(c, nullptr) << cat + 1 << "-" << curve + 1;
        static GedCurve none;
        return c ? *c : none;
    }

    TempDir dir_;
    std::string logPath_;
};
