#pragma once
// The utility strip's film strip frame: "Filmstrip" over the session's film strip; its close
// button runs "ck.editor.view.HideFilmstrip". GUI thread only.
#include "ui/Tool25.h"

namespace lumivant {

class FilmStrip;

class Filmstrip25 : public Tool25 {
    Q_OBJECT
public:
    explicit Filmstrip25(QWidget* parent = nullptr);

    FilmStrip* filmStrip() const { return filmStrip_; }

private:
    FilmStrip* filmStrip_;
};

} // namespace lumivant
