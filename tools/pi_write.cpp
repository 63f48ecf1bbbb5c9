int main() { return 1; }  // placeholder until the writer command lands
