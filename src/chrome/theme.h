#pragma once

#include <QString>

// Object names the style sheet addresses.
inline constexpr char RAIL_NAME[] = "Rail";
inline constexpr char START_TITLE_NAME[] = "StartTitle";
inline constexpr char START_IMAGE_NAME[] = "StartImage";
inline constexpr char START_CARD_NAME[] = "StartCard";

// The program's one look: dark surfaces, faint translucent white text and borders.
QString theme_style_sheet();
