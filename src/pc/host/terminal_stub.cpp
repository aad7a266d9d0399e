// Placeholder until the terminal presenter lands.
