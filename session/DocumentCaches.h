#pragma once
// What renders keep for the next render of a document: the profiles' cubes, the baked colour cubes
// and the grain's noise tiles. Once the editor's last document is closed nothing asks for them
// soon, and the memory they hold goes back (renders still running keep what they hold).
namespace lumivant {

void release_document_caches();

} // namespace lumivant
