// The framework plugins the program registers, in their fixed order.
#pragma once

#include "framework/app.hpp"

namespace orvanta::app {

void register_plugins(framework::AppBuilder& builder);

}  // namespace orvanta::app
