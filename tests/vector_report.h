// How a test that walks a loop's codes meets a variant this processor
// cannot run: it says so, on standard output and as a property of the test
// in its XML report, rather than passing it over in silence. Used by the
// tests of the loops that have vector code (app/dump/vector_code.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dump/vector_code.h"

// The sentence that names the variant of loop this processor cannot run.
inline std::string VariantNotRun(VectorLoop loop)
{
    const VectorVariant& variant = VECTOR_VARIANTS[loop];
    return std::string("not run: the ") + variant.name + " " + variant.loop + ", which this processor cannot run";
}

// Whether code of loop runs here; where not, the test reports it.
inline bool RunsHere(VectorLoop loop, DumpCode code)
{
    if (VectorCodeRuns(loop, code))
        return true;
    const std::string message = VariantNotRun(loop);
    printf("[ NOT RUN  ] %s\n", message.c_str());
    testing::Test::RecordProperty(std::string("not_run_") + VECTOR_VARIANTS[loop].name, message);
    return false;
}
