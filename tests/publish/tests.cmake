# The secret-service test runs its own D-Bus session and keyring daemon.
