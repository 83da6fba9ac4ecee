// The main function of a program made of one layer's whole library and what the layer links:
// it only has to link, which it does when no call of the layer needs a layer above it.
int main() {
    return 0;
}
