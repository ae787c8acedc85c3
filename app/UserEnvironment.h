#pragma once
// The environment the person started the program with. The program sets a few variables for
// itself, first thing in main before any thread starts (the driver's kernel cache folder and
// compile method, gpu/opencl/DriverEnvironment.h); its own helpers (the kernel compilers) inherit
// them, while the programs it starts for the person (the file manager, the profile updater) get
// the environment as it was before.
//
//   setOwnVariable("POCL_WORK_GROUP_METHOD", "auto");
//   process.setProcessEnvironment(userEnvironment());
#include <QProcessEnvironment>

#include <string>

namespace lumivant {

// Sets the variable for this process (and its helpers), keeping the person's value, or its
// absence, from before the first change.
void setOwnVariable(const char* name, const std::string& value);

// This process's environment with the person's own values in place of those it set.
QProcessEnvironment userEnvironment();

} // namespace lumivant
