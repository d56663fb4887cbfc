// Launcher memory services (heap set-up, aligned allocation).
