#pragma once
#include "../../../shell/src/gtk/gobject_ptr.hpp"
