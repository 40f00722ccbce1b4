// bottom
#pragma once
