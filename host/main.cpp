// Runner: hands control to the application library's entry point.
extern "C" int qv_app_main(int argc, char **argv);

int main(int argc, char **argv)
{
    return qv_app_main(argc, argv);
}
