// Compiled only to produce the precompiled Qt headers that the GUI targets reuse.
