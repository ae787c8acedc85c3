/*
 * Puts a FilmStrip, parented to the base class's body(), into the titled frame with its hide
 * command.
 */
#include "ui/Filmstrip25.h"

#include "commands/CommandKeys.h"
#include "ui/lists/FilmStrip.h"

namespace lumivant {

Filmstrip25::Filmstrip25(QWidget* parent) : Tool25(parent), filmStrip_(new FilmStrip(body())) {
    fillFrame(QStringLiteral("Filmstrip"), filmStrip_, ck::editor::view::HideFilmstrip);
}

} // namespace lumivant
