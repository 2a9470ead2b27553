// Headers every test includes, compiled once per test program.
#pragma once

#include "model/Precompiled.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
