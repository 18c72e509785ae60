/*
 * Turns a UiError into its user text: one fixed Russian phrase per kind, followed by the path,
 * offset, code or detail.
 */
#include "ui/error.h"

#include <cstdio>

#include "base/os_error.h"

namespace velmora::ui {

namespace {
// Wraps the path in guillemets, the quotation marks the Russian phrases use.
std::string quoted(const std::string& s) { return "«" + s + "»"; }
}  // namespace

std::string UiError::display() const {
    switch (kind) {
        case Kind::Asset:
            return "Не удалось прочитать ресурс " + quoted(path) + ": " + detail;
        case Kind::AssetMissing:
            return "Нет ресурса " + quoted(path);
        case Kind::SvgSyntax:
            return "Ошибка в SVG-документе " + quoted(path) + " (байт " + std::to_string(offset) + "): " + detail;
        case Kind::SvgUnsupported:
            return "Неподдерживаемый SVG-документ " + quoted(path) + " (байт " + std::to_string(offset) +
                   "): " + detail;
        case Kind::Os:
            return os_error_text(static_cast<int>(code));
        case Kind::Com: {
            char hex[16];
            // %08X with the prefix gives 10 characters, so code 5 prints as 0x00000005; the buffer
            // holds these and the terminator.
            std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
            std::string message = os_error_message(static_cast<int>(code));
            // When the system has no message, only the hex code is shown.
            return message.empty() ? std::string(hex) : message + " (" + hex + ")";
        }
        case Kind::WindowGone:
            return "Окно уже закрыто";
        case Kind::AppGone:
            return "Приложение уже завершило работу";
        case Kind::ImageFormat:
            return "Нельзя сохранить изображение в формате файла " + quoted(path);
    }
    // Reached only by a kind value outside the enumerators; the text is then empty.
    return {};
}

}  // namespace velmora::ui
