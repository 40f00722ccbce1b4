// reaches up
#pragma once
#include "high/c.h"
