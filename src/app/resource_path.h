#pragma once

#include <QString>

// Folder, relative to the executable's folder, that holds the installed program's data
// (images and icon) in the packaged form: <prefix>/bin/quillo next to <prefix>/share/quillo/.
inline constexpr char PACKAGED_DATA_DIR[] = "../share/quillo";

// The folder that delivered images and icons are looked up in. When the executable sits in an
// installed tree (its folder has PACKAGED_DATA_DIR with an "assets" folder inside), that data
// folder is the base; otherwise the base is the working directory made absolute.
QString resource_base_dir(const QString &app_dir, const QString &working_dir);

// `relative_path` joined to the resource base of the running program.
QString resource_path(const QString &relative_path);
