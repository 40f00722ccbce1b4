// A colour scheme record of the theme builder: a name, a description and a light and a dark
// colour set. Colours left out of a set are completed by the builder.
#pragma once

#include "theme/color.h"

#include <QString>

#include <optional>

namespace qv {

struct SchemeColorSet {
    std::optional<Color> primary;
    std::optional<Color> primaryContainer;
    std::optional<Color> secondary;
    std::optional<Color> secondaryContainer;
    std::optional<Color> tertiary;
    std::optional<Color> tertiaryContainer;
    std::optional<Color> appBarColor;
    std::optional<Color> error;
    std::optional<Color> errorContainer;
    // With the newer design system and swapLegacyColors on, secondary and tertiary trade places.
    bool swapOnNewDesign = false;

    bool operator==(const SchemeColorSet &) const = default;
};

struct SchemeData {
    QString name;
    QString description;
    SchemeColorSet light;
    SchemeColorSet dark;

    bool operator==(const SchemeData &) const = default;
};

} // namespace qv
