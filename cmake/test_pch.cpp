// Carries the precompiled header of the test programs (see TarvekSubsystem.cmake).
