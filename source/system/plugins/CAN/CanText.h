#pragma once

#include <QString>

#include <string>

// Texts of the files the plug-in reads (DBC names, units, comments, trace comments): UTF-8 when
// the bytes are valid UTF-8, else Latin-1.
QString strFromFileText(const char* bytes, std::size_t size);
QString strFromFileText(const std::string& bytes);
