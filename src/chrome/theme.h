#pragma once

#include <QPalette>
#include <QString>

// Object names the style sheet addresses.
inline constexpr char RAIL_NAME[] = "Rail";
inline constexpr char START_TITLE_NAME[] = "StartTitle";
inline constexpr char START_IMAGE_NAME[] = "StartImage";
inline constexpr char START_CARD_NAME[] = "StartCard";

// The style under the sheet on every platform.
inline constexpr char THEME_BASE_STYLE[] = "fusion";

// The program's one look: dark surfaces, faint translucent white text and borders.
QString theme_style_sheet();

// The same look as colours for what the style sheet leaves to the palette: the backgrounds of
// message boxes and file dialogs, their lists and their buttons. Without it those keep the light
// standard colours under the sheet's faint white text, which then cannot be read.
QPalette theme_palette();
