// The client's entry point. Start-up grows here as the shell lands.
int main(int, char**) { return 0; }
