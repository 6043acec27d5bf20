// Builds the precompiled headers that every test program reuses; it holds no code of its own.
