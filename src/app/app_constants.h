#pragma once

// Names the program presents to the toolkit and the user.
inline constexpr char APP_NAME[] = "Quillo";
inline constexpr char ORG_NAME[] = "Fernhollow";
