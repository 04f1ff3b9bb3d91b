#pragma once

// Names the program presents to the toolkit and the user.
inline constexpr char APP_NAME[] = "Quillo";
inline constexpr char ORG_NAME[] = "Fernhollow";
// The desktop entry's name, without ".desktop" (packaging/linux/): the Wayland app id, by which a
// desktop finds the entry's name and icon for the window.
inline constexpr char DESKTOP_FILE_NAME[] = "io.github.fernhollow.Quillo";
