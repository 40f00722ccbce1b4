#pragma once
#include "d.h"
#include "mid/b.h"
#include "low/a.h"
#include "c.moc"
#include <vector>
