// Compiles nothing: its target only carries a precompiled header for other targets to reuse.
