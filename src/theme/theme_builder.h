// Our colour-scheme theme builder: its built-in schemes, the completion of a colour set from
// key colours, the light-to-dark derivation, and the making of colour schemes and themes from a
// scheme description.
#pragma once

#include "theme/theme_data.h"

#include <vector>

namespace qv::ThemeBuilder {

// The 52 built-in schemes, by identifier (SchemeId without its custom entry).
const std::vector<SchemeData> &builtInSchemes();
// One of them, made on first use without the others; index in 0..kBuiltInSchemeCount-1.
const SchemeData &builtInScheme(int index);
// The builder's default custom scheme.
const SchemeData &defaultCustomScheme();

// The default error colour of a brightness (the newer design system has its own).
Color defaultError(Brightness brightness, bool newDesign = false);

// A colour set completed from a primary and an optional secondary colour for a brightness:
// containers, a missing secondary and the tertiary come from the key colours' hues.
SchemeColorSet complete(Color primary, std::optional<Color> secondary, Brightness brightness);

// The set with the default error colour where it has none.
SchemeColorSet withDefaultError(SchemeColorSet set, Brightness brightness);

// Every colour of the light set mixed toward white at level (1 to 99: white at alpha
// level x 255 / 100 over it); a missing tertiary from the secondary, a missing tertiary
// container from the tertiary; with swap, each main colour trades places with its container.
SchemeColorSet toDark(const SchemeColorSet &light, int level, bool swapPrimaryAndContainer);
// One colour mixed toward white at level.
Color mixTowardWhite(Color c, int level);

ColorScheme toScheme(const SchemeDescription &description);
ThemeData toTheme(const SchemeDescription &description);

// An ordinary theme around a colour scheme, without component options.
ThemeData plainTheme(const ColorScheme &scheme, const Typography &typography,
                     const std::optional<TextStyleSet> &textTheme, const std::optional<QString> &fontFamily,
                     bool useNewDesignSystem, std::vector<std::shared_ptr<const ThemeExtension>> extensions);

} // namespace qv::ThemeBuilder
