// Pixel fire (placeholder until the effect's text lands): the input, unchanged.
void main()
{
	fragColor = texture(inputTexture, i_uv);
}
