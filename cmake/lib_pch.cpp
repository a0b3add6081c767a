// Carries the precompiled header of the subsystem libraries (see TarvekSubsystem.cmake).
